#pragma once
// A clock that moves only when a test moves it, for jobs that take their time from a TimeSource.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "state/queue.h"
#include "state/time_source.h"

class ManualClock {
 public:
  // Starts at the given wall-clock time (whole Unix seconds).
  explicit ManualClock(std::uint64_t wall_seconds = 1'700'000'000);

  // Monotonic and wall clocks that read this clock; `sleep` moves it forward; `draw` gives the top
  // of every range, unless `draw_at` says otherwise.
  TimeSource source() const;

  // Where in its range every later draw falls: 0 the bottom, 1 the top.
  void draw_at(double fraction);

  void advance(std::chrono::milliseconds by);
  std::chrono::steady_clock::time_point monotonic() const;
  std::uint64_t wall_seconds() const;

  // Waits (real time, a safety net only) until `count` waits from `queue_wait` have begun, so
  // that a test moves the clock only once the job is waiting.
  bool wait_for_waits(int count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // How many waits from `queue_wait` have begun so far.
  int waits() const;
  // How long the latest wait from `queue_wait` was asked to last at most (zero before any): what a
  // job waits for, read without letting time pass.
  std::chrono::milliseconds last_wait() const;

  // A wait on a queue that ends with a message, with the queue closing, or once `advance` has
  // moved this clock to the deadline; it never waits for real time to pass.
  template <typename T>
  std::function<ReceiveStatus(Receiver<T>&, std::chrono::milliseconds)> queue_wait() const {
    auto self = state_;
    return [self](Receiver<T>& queue, std::chrono::milliseconds timeout) {
      const auto deadline = self->now() + timeout;
      self->wait_started(timeout);
      for (;;) {
        const auto status = queue.receive_for(std::chrono::milliseconds(2));
        if (status != ReceiveStatus::TimedOut) return status;
        if (self->now() >= deadline) return ReceiveStatus::TimedOut;
      }
    };
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::milliseconds elapsed{0};
    std::uint64_t wall_start = 0;
    int waits = 0;
    std::chrono::milliseconds last_wait{0};
    double draw_fraction = 1.0;
    std::condition_variable waits_changed;
    void wait_started(std::chrono::milliseconds timeout);
    std::chrono::steady_clock::time_point now() const;
    std::uint64_t wall() const;
  };
  std::shared_ptr<State> state_;
};
