// A fleet of copies of the program against one service that goes down and comes back: how hard
// the copies hit it once it is back, and how long until every one has been served. Each copy
// runs the program's own scheduling code (state/backoff.h: whether its save is due at a scan
// pass, the wait the sync job notes after a failure, and the sync job's choice between waiting
// in place and ending the job on a busy answer), on one injected clock shared by all, with a scan
// pass every 5 seconds at a phase of its own. No thread per copy: the passes at which a copy acts
// are worked out from its wait, in time order.
//
// At the start of the outage every copy has one save to sync. Prints requests per second at the
// service after its return: the peak, the 99th percentile over the seconds until every copy is
// served, and that time.
//
//   build/bench/bench_fleet                 the program's waits (jittered)
//   build/bench/bench_fleet --no-jitter     every draw at the top of its range: the waits as they
//                                           were before they were jittered, for comparison
//   build/bench/bench_fleet --copies N      (default 10,000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "api/api_error.h"
#include "api/parse_exchange.h"
#include "state/backoff.h"
#include "worker/scan_job.h"

namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

struct Service {
  const char* name;
  milliseconds outage;
  int capacity = 0;                        // requests a second it serves once back; 0: every one
  std::uint64_t retry_after_seconds = 60;  // sent with a 429 above the capacity
};

struct Copy {
  milliseconds phase{0};  // of its scan passes
  SaveBackoff wait;
  int waits_in_place = 0;  // inside the current job
  bool served = false;
};

struct Figures {
  int peak = 0;
  int p99 = 0;
  double minutes_to_all_served = 0;
  long requests_after_return = 0;
  int unserved = 0;
};

// The one clock: the simulated time, in milliseconds from the outage's start.
struct FleetClock {
  milliseconds now{0};
};

TimeSource fleet_time(const std::shared_ptr<FleetClock>& clock, bool jitter) {
  TimeSource time = system_time_source();
  time.monotonic = [clock] { return TimePoint{} + clock->now; };
  time.wall_seconds = [clock] {
    return std::uint64_t{1'700'000'000} + static_cast<std::uint64_t>(clock->now.count() / 1000);
  };
  time.sleep = [](milliseconds) {};
  if (!jitter) time.draw = [](double, double high) { return high; };
  return time;
}

// The simulated time of a point on the one clock.
milliseconds at_of(TimePoint point) {
  return std::chrono::duration_cast<milliseconds>(point.time_since_epoch());
}

// The first scan pass at or after `at`.
milliseconds next_pass(const Copy& copy, milliseconds at) {
  if (at <= copy.phase) return copy.phase;
  const auto since = (at - copy.phase).count();
  const auto period = kScanPeriod.count();
  return copy.phase + milliseconds((since + period - 1) / period * period);
}

Figures run(const Service& service, int copies, bool jitter) {
  auto clock = std::make_shared<FleetClock>();
  const TimeSource time = fleet_time(clock, jitter);
  std::vector<Copy> fleet(copies);
  using Event = std::pair<milliseconds, int>;  // when, which copy
  std::priority_queue<Event, std::vector<Event>, std::greater<>> events;
  for (int i = 0; i < copies; ++i) {
    fleet[i].phase =
        draw_duration(system_time_source(), milliseconds(0), kScanPeriod - milliseconds(1));
    events.push({fleet[i].phase, i});
  }
  std::vector<int> per_second;  // requests at the service, from its return
  milliseconds last_served{0};
  int served = 0;
  const milliseconds limit = service.outage + std::chrono::hours(12);

  while (!events.empty() && served < copies) {
    const auto [at, index] = events.top();
    events.pop();
    if (at > limit) break;
    clock->now = at;
    Copy& copy = fleet[index];
    // The scan pass asks only for a save whose wait has passed.
    if (copy.waits_in_place == 0 && !due(&copy.wait, 1, 1, time.monotonic())) {
      events.push({next_pass(copy, at_of(copy.wait.backoff.next_due)), index});
      continue;
    }
    std::optional<ApiError> failure;
    if (at < service.outage) {
      failure = ApiError::network("Couldn't connect to server");
    } else {
      const auto second = static_cast<std::size_t>((at - service.outage).count() / 1000);
      if (per_second.size() <= second) per_second.resize(second + 1, 0);
      const int arrived = ++per_second[second];
      if (service.capacity > 0 && arrived > service.capacity) {
        failure = with_http_status(ApiError::rate_limited(service.retry_after_seconds), 429);
      }
    }
    if (!failure) {
      copy.served = true;
      ++served;
      last_served = at;
      continue;
    }
    // The sync job: a short Retry-After is waited for inside the exchange; anything else ends
    // the job and the save waits in its backoff until a scan pass finds it due.
    if (const auto asked = wait_in_place(*failure);
        asked && copy.waits_in_place < max_rate_limit_waits) {
      ++copy.waits_in_place;
      events.push({at + retry_after_wait(*asked, time), index});
      continue;
    }
    copy.waits_in_place = 0;
    note_failure(copy.wait, 1, 1, time, announced_wait(*failure));
    events.push({next_pass(copy, at_of(copy.wait.backoff.next_due)), index});
  }

  Figures f;
  f.unserved = copies - served;
  const auto until = static_cast<std::size_t>(
      std::max<std::int64_t>(0, (last_served - service.outage).count() / 1000) + 1);
  per_second.resize(std::max(per_second.size(), until), 0);
  std::vector<int> window(per_second.begin(), per_second.begin() + static_cast<long>(until));
  for (int n : per_second)
    f.requests_after_return += n;
  f.peak = window.empty() ? 0 : *std::max_element(window.begin(), window.end());
  if (!window.empty()) {
    std::sort(window.begin(), window.end());
    f.p99 = window[std::min(window.size() - 1, window.size() * 99 / 100)];
  }
  f.minutes_to_all_served = static_cast<double>((last_served - service.outage).count()) / 60'000.0;
  return f;
}

void print(const Service& service, const char* waits, const Figures& f) {
  std::printf("%-34s %-10s %8d %8d %10.1f %12ld %8d\n", service.name, waits, f.peak, f.p99,
              f.minutes_to_all_served, f.requests_after_return, f.unserved);
}

}  // namespace

int main(int argc, char** argv) {
  int copies = 10'000;
  bool only_unjittered = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-jitter") == 0) only_unjittered = true;
    if (std::strcmp(argv[i], "--copies") == 0 && i + 1 < argc) copies = std::atoi(argv[++i]);
  }
  const Service services[] = {
      {"down 10 min", std::chrono::minutes(10)},
      {"down 2 h", std::chrono::hours(2)},
      {"down 10 min, back at 300 req/s", std::chrono::minutes(10), 300},
  };
  std::printf("%d copies; requests a second at the service after its return\n", copies);
  std::printf("%-34s %-10s %8s %8s %10s %12s %8s\n", "service", "waits", "peak", "p99", "all (min)",
              "requests", "unserved");
  for (const Service& service : services) {
    if (!only_unjittered) print(service, "jittered", run(service, copies, true));
    print(service, "no-jitter", run(service, copies, false));
  }
  return 0;
}
