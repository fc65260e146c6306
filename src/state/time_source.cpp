#include "state/time_source.h"

#include <thread>

#include "state/stop_signal.h"

TimeSource system_time_source() {
  return TimeSource{
      [] { return std::chrono::steady_clock::now(); },
      [] {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
        return seconds < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(seconds);
      },
      [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
  };
}

TimeSource system_time_source(std::shared_ptr<const StopSignal> stop) {
  TimeSource time = system_time_source();
  if (stop) time.sleep = [stop](std::chrono::milliseconds d) { stop->sleep_for(d); };
  return time;
}
