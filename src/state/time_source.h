#pragma once
// Where the jobs take their clocks, their sleep and their random draws from, so that tests can
// drive time and chance by hand.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

struct TimeSource {
  std::function<std::chrono::steady_clock::time_point()> monotonic;
  // Whole Unix seconds, rounded down; 0 before 1970.
  std::function<std::uint64_t()> wall_seconds;
  std::function<void(std::chrono::milliseconds)> sleep;
  // A number drawn uniformly from [low, high]: what spreads the waits of every copy of the
  // program apart. Never seeded from a clock, which copies started together would share.
  std::function<double(double low, double high)> draw;
};

class StopSignal;

// The real clocks, a real sleep and draws from a generator seeded by the system's own source of
// randomness.
TimeSource system_time_source();

// The real clocks, with a sleep that ends early once the signal asks the jobs to stop.
TimeSource system_time_source(std::shared_ptr<const StopSignal> stop);

// A duration drawn uniformly from [low, high], in whole milliseconds.
std::chrono::milliseconds draw_duration(const TimeSource& time, std::chrono::milliseconds low,
                                        std::chrono::milliseconds high);
