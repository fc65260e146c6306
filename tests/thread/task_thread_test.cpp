// The task thread behind the settings writer and the errands: which tasks it runs, in what
// order, and how it ends.

#include "thread/task_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/eventually.h"

namespace {

using namespace std::chrono_literals;

// A task that holds the thread until it is let go, and says when it has started.
class Gate {
 public:
  std::function<void()> task() {
    return [this, open = opened_.get_future().share()] {
      started_.set_value();
      open.wait();
    };
  }
  // True once the task has left the queue and is running.
  bool running() {
    return started_.get_future().wait_for(kSafetyLimit) == std::future_status::ready;
  }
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

TEST(TaskThread, RunsEveryTaskOrOnlyTheLatestOfThoseHandedOverWhileItWasBusy) {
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
      TaskThread thread(c.policy);
      EXPECT_FALSE(thread.busy());
      // The running task is never replaced: what comes after it waits behind it.
      thread.post(gate.task());
      ASSERT_TRUE(gate.running());
      for (int n = 1; n <= 5; ++n)
        thread.post(record.task(n));
      EXPECT_TRUE(thread.busy());
      EXPECT_FALSE(thread.wait_until_idle_for(1ms));  // the gate holds it, however long
      gate.open();
      if (c.ending == Ending::WaitUntilIdle) {
        thread.wait_until_idle();
        EXPECT_FALSE(thread.busy());
        EXPECT_EQ(record.seen(), c.expected);
        // Idle, it takes new work at once.
        thread.post(record.task(6));
        EXPECT_TRUE(thread.wait_until_idle_for(kSafetyLimit));
        EXPECT_EQ(record.seen().back(), 6);
        continue;
      }
    }
    EXPECT_EQ(record.seen(), c.expected) << "what was waiting when the thread went";
  }
}

// Whoever waits on its own terms is told once, after the last task that was running or waiting,
// or at once when there is none; never when the thread was abandoned first.
TEST(TaskThread, TellsWhenIdleAfterTheLastTaskOrAtOnceAndNeverOnceAbandoned) {
  Record record;
  TaskThread thread(QueuePolicy::KeepAll);
  std::promise<std::vector<int>> told_idle;
  thread.when_idle([&] { told_idle.set_value(record.seen()); });
  ASSERT_EQ(told_idle.get_future().wait_for(0s), std::future_status::ready) << "idle: at once";

  Gate gate;
  thread.post(gate.task());
  ASSERT_TRUE(gate.running());
  thread.post(record.task(1));
  std::promise<std::vector<int>> told_after;
  auto after = told_after.get_future();
  thread.when_idle([&] { told_after.set_value(record.seen()); });
  EXPECT_EQ(after.wait_for(0s), std::future_status::timeout) << "told while a task was running";
  gate.open();
  ASSERT_EQ(after.wait_for(kSafetyLimit), std::future_status::ready);
  EXPECT_EQ(after.get(), std::vector<int>{1}) << "told before the waiting task ran";

  TaskThread abandoned(QueuePolicy::KeepAll);
  Gate held;
  abandoned.post(held.task());
  ASSERT_TRUE(held.running());
  auto told = std::make_shared<std::atomic<bool>>(false);
  abandoned.when_idle([told] { *told = true; });
  EXPECT_EQ(told.use_count(), 2);
  abandoned.abandon();
  // Dropped with the abandon, before the held task ends: it can no longer be called.
  EXPECT_EQ(told.use_count(), 1);
  held.open();
  EXPECT_FALSE(*told);
}

TEST(TaskThread, ATaskThatThrowsEndsOnlyItself) {
  for (const QueuePolicy policy : {QueuePolicy::KeepAll, QueuePolicy::KeepLatest}) {
    Record record;
    TaskThread thread(policy);
    thread.post([] { throw std::runtime_error("a failure the task did not report"); });
    thread.wait_until_idle();
    thread.post(record.task(1));
    thread.wait_until_idle();
    EXPECT_EQ(record.seen(), std::vector<int>{1});
  }
}

TEST(TaskThread, AbandonedItDropsWhatWaitsAndLeavesTheHungTaskWithoutWaitingForIt) {
  for (const QueuePolicy policy : {QueuePolicy::KeepAll, QueuePolicy::KeepLatest}) {
    Gate gate;
    auto held = std::make_shared<int>(0);  // held by the waiting task until it is dropped
    auto thread = std::make_unique<TaskThread>(policy);
    thread->post(gate.task());
    ASSERT_TRUE(gate.running());
    thread->post([held] {});

    // Neither giving up nor destroying the thread waits for the hung task.
    auto gone = std::async(std::launch::async, [&thread] {
      thread->abandon();
      thread.reset();
    });
    const bool returned = gone.wait_for(kSafetyLimit) == std::future_status::ready;
    EXPECT_TRUE(returned) << "giving up waited for the hung task";
    if (returned) {
      EXPECT_EQ(held.use_count(), 1) << "the waiting task was kept";
    }
    gate.open();  // the thread left behind ends with its task
  }
}

TEST(TaskThread, AWorkerReplacedByAnotherFinishesItsTasksFirst) {
  Record record;
  Gate gate;
  TaskThread thread(QueuePolicy::KeepAll);
  thread.post(gate.task());
  ASSERT_TRUE(gate.running());
  thread.post(record.task(1));
  thread.post(record.task(2));
  gate.open();
  thread = TaskThread(QueuePolicy::KeepAll);
  EXPECT_EQ(record.seen(), (std::vector<int>{1, 2}));
  thread.post(record.task(3));
  thread.wait_until_idle();
  EXPECT_EQ(record.seen(), (std::vector<int>{1, 2, 3}));
}

}  // namespace
