// The worker thread behind the settings writer and the errands: which tasks it runs, in what
// order, and how it ends.

#include "thread/worker_thread.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr auto kLimit = 20s;  // a safety net for real waits; never waited out

// A task that holds the worker until it is let go, and says when it has started.
class Gate {
 public:
  std::function<void()> task() {
    return [this, open = opened_.get_future().share()] {
      started_.set_value();
      open.wait();
    };
  }
  // True once the task has left the queue and is running.
  bool running() { return started_.get_future().wait_for(kLimit) == std::future_status::ready; }
  void open() { opened_.set_value(); }

 private:
  std::promise<void> started_;
  std::promise<void> opened_;
};

// What the tasks did, in the order they did it.
class Record {
 public:
  std::function<void()> task(int n) {
    return [this, n] {
      std::lock_guard lock(mutex_);
      seen_.push_back(n);
    };
  }
  std::vector<int> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> seen_;
};

enum class Ending { WaitUntilIdle, Destroy };

TEST(WorkerThread, RunsEveryTaskOrOnlyTheLatestOfThoseHandedOverWhileItWasBusy) {
  struct Case {
    const char* name;
    QueuePolicy policy;
    Ending ending;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"keep all, waited for", QueuePolicy::KeepAll, Ending::WaitUntilIdle, {1, 2, 3, 4, 5}},
      {"keep all, destroyed", QueuePolicy::KeepAll, Ending::Destroy, {1, 2, 3, 4, 5}},
      {"keep the latest, waited for", QueuePolicy::KeepLatest, Ending::WaitUntilIdle, {5}},
      {"keep the latest, destroyed", QueuePolicy::KeepLatest, Ending::Destroy, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record record;
    Gate gate;
    {
      WorkerThread worker(c.policy);
      EXPECT_FALSE(worker.busy());
      // The running task is never replaced: what comes after it waits behind it.
      worker.post(gate.task());
      ASSERT_TRUE(gate.running());
      for (int n = 1; n <= 5; ++n)
        worker.post(record.task(n));
      EXPECT_TRUE(worker.busy());
      EXPECT_FALSE(worker.wait_until_idle_for(1ms));  // the gate holds it, however long
      gate.open();
      if (c.ending == Ending::WaitUntilIdle) {
        worker.wait_until_idle();
        EXPECT_FALSE(worker.busy());
        EXPECT_EQ(record.seen(), c.expected);
        // Idle, it takes new work at once.
        worker.post(record.task(6));
        EXPECT_TRUE(worker.wait_until_idle_for(kLimit));
        EXPECT_EQ(record.seen().back(), 6);
        continue;
      }
    }
    EXPECT_EQ(record.seen(), c.expected) << "what was waiting when the worker went";
  }
}

TEST(WorkerThread, ATaskThatThrowsEndsOnlyItself) {
  for (const QueuePolicy policy : {QueuePolicy::KeepAll, QueuePolicy::KeepLatest}) {
    Record record;
    WorkerThread worker(policy);
    worker.post([] { throw std::runtime_error("a failure the task did not report"); });
    worker.wait_until_idle();
    worker.post(record.task(1));
    worker.wait_until_idle();
    EXPECT_EQ(record.seen(), std::vector<int>{1});
  }
}

TEST(WorkerThread, AbandonedItDropsWhatWaitsAndLeavesTheHungTaskWithoutWaitingForIt) {
  for (const QueuePolicy policy : {QueuePolicy::KeepAll, QueuePolicy::KeepLatest}) {
    Gate gate;
    auto held = std::make_shared<int>(0);  // held by the waiting task until it is dropped
    auto worker = std::make_unique<WorkerThread>(policy);
    worker->post(gate.task());
    ASSERT_TRUE(gate.running());
    worker->post([held] {});

    // Neither giving up nor destroying the worker waits for the hung task.
    auto gone = std::async(std::launch::async, [&worker] {
      worker->abandon();
      worker.reset();
    });
    const bool returned = gone.wait_for(kLimit) == std::future_status::ready;
    EXPECT_TRUE(returned) << "giving up waited for the hung task";
    if (returned) {
      EXPECT_EQ(held.use_count(), 1) << "the waiting task was kept";
    }
    gate.open();  // the thread left behind ends with its task
  }
}

TEST(WorkerThread, AWorkerReplacedByAnotherFinishesItsTasksFirst) {
  Record record;
  Gate gate;
  WorkerThread worker(QueuePolicy::KeepAll);
  worker.post(gate.task());
  ASSERT_TRUE(gate.running());
  worker.post(record.task(1));
  worker.post(record.task(2));
  gate.open();
  worker = WorkerThread(QueuePolicy::KeepAll);
  EXPECT_EQ(record.seen(), (std::vector<int>{1, 2}));
  worker.post(record.task(3));
  worker.wait_until_idle();
  EXPECT_EQ(record.seen(), (std::vector<int>{1, 2, 3}));
}

}  // namespace
