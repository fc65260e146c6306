/*
 * Keeps the look that a watcher's thread reads: `first` stores the opening reading and releases
 * the callers waiting in `current`, and `again` stores later readings and calls `changed` only
 * when one differs.
 */
#include "platform/system_look.h"

#include <algorithm>

namespace platform {

float clamped_text_scale(double factor) {
  if (!(factor > 0)) return 1;  // also a reading that is not a number
  return static_cast<float>(std::clamp(factor, 1.0, 2.25));
}

PublishedLook::PublishedLook(std::function<void()> changed)
    : changed_(std::move(changed)), first_reading_(read_.get_future()) {}

void PublishedLook::first(const SystemLook& look) {
  {
    std::lock_guard lock(mutex_);
    look_ = look;
  }
  read_.set_value();
}

void PublishedLook::again(const SystemLook& look) {
  {
    std::lock_guard lock(mutex_);
    if (look == look_) return;
    look_ = look;
  }
  // The callback runs after the lock is released, so a callback that calls `current` does not
  // deadlock on the mutex.
  if (changed_) changed_();
}

SystemLook PublishedLook::current() {
  first_reading_.wait();
  std::lock_guard lock(mutex_);
  return look_;
}

}  // namespace platform
