#pragma once
// Tells the background jobs that the program is closing: their waits end at once, a transfer in
// flight is cut short, and they return without storing what an interrupted job would have found.
// Safe to use from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class StopSignal {
 public:
  void request_stop();
  bool stop_requested() const;

  // Sleeps for the duration or until a stop is requested; true when it ended by the stop.
  bool sleep_for(std::chrono::milliseconds duration) const;

  // The flag that HTTP transfers poll while they run.
  std::shared_ptr<const std::atomic<bool>> flag() const { return flag_; }

 private:
  std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
};

using StopSignalPtr = std::shared_ptr<StopSignal>;

// True once a stop was requested; a job without a signal never stops early.
inline bool stopping(const StopSignalPtr& stop) {
  return stop != nullptr && stop->stop_requested();
}
