/*
 * Builds the real TimeSource from the steady clock, whole Unix seconds, a thread sleep and uniform
 * draws. Every copy of one returned source shares a single generator, locked per draw. The
 * stop-aware variant replaces only the sleep, and draw_duration rounds a draw to whole
 * milliseconds within its bounds.
 */
#include "state/time_source.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>

#include "state/stop_signal.h"

namespace {

// One generator for every job, seeded once; the jobs draw from it on their own threads.
class SharedGenerator {
 public:
  SharedGenerator() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    engine_.seed(seed);
  }
  double draw(double low, double high) {
    // An empty or inverted range, or NaN bounds, gives low, because the distribution needs low <
    // high.
    if (!(high > low)) return low;
    std::lock_guard lock(mutex_);
    return std::uniform_real_distribution<double>(low, high)(engine_);
  }

 private:
  std::mutex mutex_;
  std::mt19937_64 engine_;
};

}  // namespace

TimeSource system_time_source() {
  auto generator = std::make_shared<SharedGenerator>();
  return TimeSource{
      [] { return std::chrono::steady_clock::now(); },
      [] {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
        // A system clock set before 1970 gives a negative count, reported as 0 rather than wrapped
        // to a huge unsigned value.
        return seconds < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(seconds);
      },
      [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
      [generator](double low, double high) { return generator->draw(low, high); },
  };
}

TimeSource system_time_source(std::shared_ptr<const StopSignal> stop) {
  TimeSource time = system_time_source();
  if (stop) time.sleep = [stop](std::chrono::milliseconds d) { stop->sleep_for(d); };
  return time;
}

std::chrono::milliseconds draw_duration(const TimeSource& time, std::chrono::milliseconds low,
                                        std::chrono::milliseconds high) {
  // An empty or inverted range, or a source without draw, gives the larger bound: [500, 100] gives
  // 500, and [100, 500] without draw gives 500 too.
  if (high <= low || !time.draw) return high > low ? high : low;
  const double drawn =
      time.draw(static_cast<double>(low.count()), static_cast<double>(high.count()));
  const auto ms = static_cast<std::int64_t>(std::llround(drawn));
  // The clamp holds any draw function to the bounds: 130.4 drawn for [100, 120] gives 120.
  return std::chrono::milliseconds(std::clamp<std::int64_t>(ms, low.count(), high.count()));
}
