#pragma once
// How long work that failed for a reason that may pass (the network, a service down or busy)
// waits before it is asked again: the account look-up, a save's summary, a save's automatic sync.
// Every copy of the program runs this at once, so every wait is drawn at random from the upper
// half of its span: after an outage the copies come back spread out instead of all in the same
// second. The caller holds the state lock where the records live in the shared state.

#include <chrono>
#include <cstdint>
#include <optional>

#include "state/time_source.h"

// The unjittered wait: 30 seconds after the first failure, doubling with each one after it, at
// most 30 minutes. A drawn wait lies in its upper half and is never longer.
inline constexpr std::chrono::seconds kFirstRetryWait{30};
inline constexpr std::chrono::seconds kLongestRetryWait{30 * 60};

// A Retry-After of the service counts up to this much; longer ones are cut to it.
inline constexpr std::chrono::seconds kLongestRetryAfter{30 * 60};

// After the system resumes or the network comes back, a running wait ends within this span.
inline constexpr std::chrono::seconds kWakeWaitLow{1};
inline constexpr std::chrono::seconds kWakeWaitHigh{10};

struct Backoff {
  int failures = 0;  // in a row
  std::chrono::steady_clock::time_point next_due;
  // A failure that only a new version of the file can mend: it never falls due by itself.
  bool until_changed = false;
};

// A save's wait, for the version of the file that failed; another version does not wait.
struct SaveBackoff {
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
  Backoff backoff;
};

// True when the work may be asked for at `now`: no failure is waiting, or its wait has passed.
bool due(const Backoff& backoff, std::chrono::steady_clock::time_point now);
bool due(const std::optional<Backoff>& backoff, std::chrono::steady_clock::time_point now);
bool due(const SaveBackoff* backoff, std::uint64_t size, std::uint64_t mtime,
         std::chrono::steady_clock::time_point now);

// The wait after this many failures in a row, before jitter.
std::chrono::seconds unjittered_wait(int failures);

// The wait after this many failures in a row: w/2 + uniform(0, w/2) for the unjittered w.
std::chrono::milliseconds jittered_wait(int failures, const TimeSource& time);

// What a Retry-After of the service asks for: min(it, 30 minutes) × uniform(1, 1.5), at least a
// second, so that the copies it was sent to do not all come back in the same second.
std::chrono::milliseconds retry_after_wait(std::chrono::seconds retry_after,
                                           const TimeSource& time);

// Notes one more failure at the clock's `now`: the next wait is the jittered one, or what the
// service's Retry-After asks for when that is longer.
void note_failure(Backoff& backoff, const TimeSource& time,
                  std::optional<std::chrono::seconds> retry_after = std::nullopt);

// The same for a save: a failure of another version than the one waiting starts afresh.
void note_failure(SaveBackoff& wait, std::uint64_t size, std::uint64_t mtime,
                  const TimeSource& time,
                  std::optional<std::chrono::seconds> retry_after = std::nullopt);

// The system has resumed or the network is back: a running wait ends within 1 to 10 seconds,
// drawn for each. The number of failures stays, so a service that is still down is not asked
// by every computer at once; a wait for a new version of the file stays as it is.
void bring_forward(Backoff& backoff, const TimeSource& time);
