#include "thread/worker_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

struct WorkerThread::Shared {
  explicit Shared(QueuePolicy policy) : policy(policy) {}

  const QueuePolicy policy;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> waiting;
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

WorkerThread::WorkerThread(QueuePolicy policy) : shared_(std::make_shared<Shared>(policy)) {
  shared_->thread = std::thread([shared = shared_] { shared->work(); });
}

WorkerThread::~WorkerThread() {
  if (!shared_) return;
  shared_->stop();
  shared_->thread.join();
}

WorkerThread::WorkerThread(WorkerThread&&) noexcept = default;

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
  WorkerThread gone(std::move(*this));  // finishes and joins the worker being replaced
  shared_ = std::move(other.shared_);
  return *this;
}

void WorkerThread::post(std::function<void()> task) {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->policy == QueuePolicy::KeepLatest) shared_->waiting.clear();
    shared_->waiting.push_back(std::move(task));
  }
  shared_->changed.notify_all();
}

bool WorkerThread::busy() {
  if (!shared_) return false;
  std::lock_guard lock(shared_->mutex);
  return !shared_->idle();
}

void WorkerThread::wait_until_idle() {
  if (!shared_) return;
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [this] { return shared_->idle(); });
}

bool WorkerThread::wait_until_idle_for(std::chrono::milliseconds timeout) {
  if (!shared_) return true;
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, timeout, [this] { return shared_->idle(); });
}

void WorkerThread::abandon() {
  if (!shared_) return;
  std::deque<std::function<void()>> dropped;  // what the tasks hold goes outside the lock
  {
    std::lock_guard lock(shared_->mutex);
    dropped.swap(shared_->waiting);
  }
  shared_->stop();
  shared_->thread.detach();
  shared_.reset();  // the thread keeps what it shares until it ends
}
