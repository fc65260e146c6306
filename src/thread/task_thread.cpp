#include "thread/task_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct TaskThread::Shared {
  explicit Shared(QueuePolicy policy) : policy(policy) {}

  const QueuePolicy policy;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> waiting;
  std::vector<std::function<void()>> told_when_idle;
  bool running = false;
  bool stopping = false;
  std::thread thread;  // last: started once the members above exist

  bool idle() const { return !running && waiting.empty(); }

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return !waiting.empty() || stopping; });
      if (waiting.empty()) return;  // stopping with nothing left to run
      std::function<void()> task = std::move(waiting.front());
      waiting.pop_front();
      running = true;
      lock.unlock();
      try {
        task();
      } catch (...) {
        // A task reports its own failures; one that throws changes nothing further.
      }
      task = nullptr;  // what the task holds goes before anyone is told it has finished
      lock.lock();
      running = false;
      changed.notify_all();
      if (idle() && !told_when_idle.empty()) {
        std::vector<std::function<void()>> tell;
        tell.swap(told_when_idle);
        lock.unlock();
        for (auto& each : tell)
          each();
        tell.clear();
        lock.lock();
      }
    }
  }

  // Tells the thread to end once it has run what is waiting.
  void stop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
  }
};

TaskThread::TaskThread(QueuePolicy policy) : shared_(std::make_shared<Shared>(policy)) {
  shared_->thread = std::thread([shared = shared_] { shared->work(); });
}

TaskThread::~TaskThread() {
  if (!shared_) return;
  shared_->stop();
  shared_->thread.join();
}

TaskThread::TaskThread(TaskThread&&) noexcept = default;

TaskThread& TaskThread::operator=(TaskThread&& other) noexcept {
  TaskThread gone(std::move(*this));  // finishes and joins the thread being replaced
  shared_ = std::move(other.shared_);
  return *this;
}

void TaskThread::post(std::function<void()> task) {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->policy == QueuePolicy::KeepLatest) shared_->waiting.clear();
    shared_->waiting.push_back(std::move(task));
  }
  shared_->changed.notify_all();
}

bool TaskThread::busy() {
  if (!shared_) return false;
  std::lock_guard lock(shared_->mutex);
  return !shared_->idle();
}

void TaskThread::wait_until_idle() {
  if (!shared_) return;
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [this] { return shared_->idle(); });
}

bool TaskThread::wait_until_idle_for(std::chrono::milliseconds timeout) {
  if (!shared_) return true;
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, timeout, [this] { return shared_->idle(); });
}

void TaskThread::when_idle(std::function<void()> tell) {
  if (shared_) {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->idle()) {
      shared_->told_when_idle.push_back(std::move(tell));
      return;
    }
  }
  tell();
}

void TaskThread::abandon() {
  if (!shared_) return;
  // What the tasks and the waiting callers hold goes outside the lock.
  std::deque<std::function<void()>> dropped;
  std::vector<std::function<void()>> untold;
  {
    std::lock_guard lock(shared_->mutex);
    dropped.swap(shared_->waiting);
    untold.swap(shared_->told_when_idle);
  }
  shared_->stop();
  shared_->thread.detach();
  shared_.reset();  // the thread keeps what it shares until it ends
}
