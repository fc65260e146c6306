/*
 * Runs queued closures one at a time, in the order asked, on a single worker thread. Worker holds
 * the queue, flags, condition variable and thread, and is shared between Errands and the thread's
 * lambda, so it lives on after abandon() lets go of it. run() appends and notifies; work() takes
 * the front errand, runs it unlocked, then clears running and notifies, which wakes both the loop
 * and any idle waiters. The destructor sets stopping, but work() returns only once the queue is
 * empty, so queued errands finish before the join.
 */
#include "app/errands.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct Errands::Worker {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> waiting;
  bool running = false;
  bool stopping = false;
  std::thread thread;  // last: started once the members above exist

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      // Wakes on a new errand or on stopping; the predicate covers spurious wake-ups.
      changed.wait(lock, [this] { return !waiting.empty() || stopping; });
      // Reached with an empty queue only when stopping, so waiting errands are drained before the
      // thread ends.
      if (waiting.empty()) return;
      std::function<void()> errand = std::move(waiting.front());
      waiting.pop_front();
      running = true;
      // Unlocked while the errand runs, so run(), busy() and the waiters never block behind a slow
      // errand.
      lock.unlock();
      try {
        errand();
      } catch (...) {
        // An errand reports its own failures; one that throws changes nothing further.
      }
      lock.lock();
      running = false;
      // notify_all, because the same condition variable serves this loop and the callers waiting
      // for idle.
      changed.notify_all();
    }
  }
};

Errands::Errands() : worker_(std::make_shared<Worker>()) {
  // The lambda holds its own copy of the shared pointer, so the worker outlives this object if the
  // thread is detached.
  worker_->thread = std::thread([worker = worker_] { worker->work(); });
}

Errands::~Errands() {
  // A moved-from or abandoned Errands has no worker and does nothing here.
  if (!worker_) return;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stopping = true;
  }
  worker_->changed.notify_all();
  worker_->thread.join();
}

Errands::Errands(Errands&&) noexcept = default;

Errands& Errands::operator=(Errands&& other) noexcept {
  Errands gone(std::move(*this));  // finishes and joins the errands being replaced
  worker_ = std::move(other.worker_);
  return *this;
}

void Errands::run(std::function<void()> errand) {
  // Without a worker the errand is dropped without running.
  if (!worker_) return;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->waiting.push_back(std::move(errand));
  }
  worker_->changed.notify_all();
}

bool Errands::busy() {
  if (!worker_) return false;
  std::lock_guard lock(worker_->mutex);
  return worker_->running || !worker_->waiting.empty();
}

bool Errands::wait_until_idle_for(std::chrono::milliseconds timeout) {
  if (!worker_) return true;
  std::unique_lock lock(worker_->mutex);
  // Gives the predicate's value when the timeout expires, so false means errands were still
  // running or waiting.
  return worker_->changed.wait_for(
      lock, timeout, [this] { return !worker_->running && worker_->waiting.empty(); });
}

void Errands::abandon() {
  if (!worker_) return;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->waiting.clear();
    // Setting stopping makes the worker end after the errand it is running, since the queue is now
    // empty.
    worker_->stopping = true;
  }
  worker_->changed.notify_all();
  // Detached rather than joined, because the running errand may never end.
  worker_->thread.detach();
  worker_.reset();  // the thread keeps the worker until it ends
}

void Errands::wait_until_idle() {
  if (!worker_) return;
  std::unique_lock lock(worker_->mutex);
  worker_->changed.wait(lock, [this] { return !worker_->running && worker_->waiting.empty(); });
}
