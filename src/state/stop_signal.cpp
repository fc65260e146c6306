/*
 * Sets the flag under the mutex, then wakes every sleeper, so a waiting sleep_for ends at once and
 * returns true.
 */
#include "state/stop_signal.h"

void StopSignal::request_stop() {
  {
    std::lock_guard lock(mutex_);
    flag_->store(true);
  }
  changed_.notify_all();
}

bool StopSignal::stop_requested() const {
  return flag_->load();
}

bool StopSignal::sleep_for(std::chrono::milliseconds duration) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, duration, [&] { return flag_->load(); });
}
