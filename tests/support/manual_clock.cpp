/*
 * A mutex-guarded State holds a real start point plus the elapsed time a test adds, a wall-clock
 * base, the draw fraction and a count of queue waits. Each TimeSource and queue wait captures the
 * shared_ptr to it, so they keep working after the ManualClock is gone. Every advance() is seen by
 * all of them at once.
 */
#include "support/manual_clock.h"

std::chrono::steady_clock::time_point ManualClock::State::now() const {
  std::lock_guard lock(mutex);
  return start + elapsed;
}

std::uint64_t ManualClock::State::wall() const {
  std::lock_guard lock(mutex);
  // Only whole seconds of elapsed time move the wall clock: 1999 ms elapsed adds 1.
  return wall_start + static_cast<std::uint64_t>(
                          std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
}

ManualClock::ManualClock(std::uint64_t wall_seconds) : state_(std::make_shared<State>()) {
  state_->wall_start = wall_seconds;
}

TimeSource ManualClock::source() const {
  auto self = state_;
  return TimeSource{
      [self] { return self->now(); },
      [self] { return self->wall(); },
      [self](std::chrono::milliseconds by) {
        std::lock_guard lock(self->mutex);
        self->elapsed += by;
      },
      [self](double low, double high) {
        std::lock_guard lock(self->mutex);
        // The draw is low + (high - low) × fraction; for example, the range 100 to 200 at 0.25
        // gives 125.
        return low + (high - low) * self->draw_fraction;
      },
  };
}

void ManualClock::draw_at(double fraction) {
  std::lock_guard lock(state_->mutex);
  state_->draw_fraction = fraction;
}

void ManualClock::advance(std::chrono::milliseconds by) {
  std::lock_guard lock(state_->mutex);
  state_->elapsed += by;
}

std::chrono::steady_clock::time_point ManualClock::monotonic() const {
  return state_->now();
}

std::uint64_t ManualClock::wall_seconds() const {
  return state_->wall();
}

void ManualClock::State::wait_started(std::chrono::milliseconds timeout) {
  {
    std::lock_guard lock(mutex);
    ++waits;
    last_wait = timeout;
  }
  // Notified after the lock is released, so wait_for_waits can take the mutex at once.
  waits_changed.notify_all();
}

bool ManualClock::wait_for_waits(int count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->waits_changed.wait_for(lock, limit, [&] { return state_->waits >= count; });
}

std::chrono::milliseconds ManualClock::last_wait() const {
  std::lock_guard lock(state_->mutex);
  return state_->last_wait;
}

int ManualClock::waits() const {
  std::lock_guard lock(state_->mutex);
  return state_->waits;
}
