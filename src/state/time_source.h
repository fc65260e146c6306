#pragma once
// Where the jobs take their clocks and their sleep from, so that tests can drive time by hand.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

struct TimeSource {
  std::function<std::chrono::steady_clock::time_point()> monotonic;
  // Whole Unix seconds, rounded down; 0 before 1970.
  std::function<std::uint64_t()> wall_seconds;
  std::function<void(std::chrono::milliseconds)> sleep;
};

class StopSignal;

// The real clocks and a real sleep.
TimeSource system_time_source();

// The real clocks, with a sleep that ends early once the signal asks the jobs to stop.
TimeSource system_time_source(std::shared_ptr<const StopSignal> stop);
