/*
 * Retry waits that double with each failure, randomised within a range, and can be lengthened by a
 * Retry-After from the service. A SaveBackoff ties a Backoff to a file's size and mtime, so a
 * changed file starts its count over. bring_forward cuts running waits short after a wake.
 */
#include "state/backoff.h"

#include <algorithm>

namespace {

using std::chrono::milliseconds;

}  // namespace

bool due(const Backoff& backoff, std::chrono::steady_clock::time_point now) {
  // Zero failures means nothing to wait for; until_changed waits for the file to change and never
  // for time.
  if (backoff.failures == 0) return true;
  return !backoff.until_changed && now >= backoff.next_due;
}

bool due(const std::optional<Backoff>& backoff, std::chrono::steady_clock::time_point now) {
  return !backoff || due(*backoff, now);
}

bool due(const SaveBackoff* wait, std::uint64_t size, std::uint64_t mtime,
         std::chrono::steady_clock::time_point now) {
  if (wait == nullptr || wait->size != size || wait->mtime != mtime) return true;
  return due(wait->backoff, now);
}

std::chrono::seconds unjittered_wait(int failures) {
  // The wait doubles from kFirstRetryWait for each failure after the first and stops at
  // kLongestRetryWait; three failures give four times the first wait, unless that is capped.
  std::chrono::seconds wait = kFirstRetryWait;
  for (int i = 1; i < failures && wait < kLongestRetryWait; ++i)
    wait *= 2;
  return std::min(wait, kLongestRetryWait);
}

milliseconds jittered_wait(int failures, const TimeSource& time) {
  const milliseconds whole = unjittered_wait(failures);
  // The draw is between half and the whole, so failures that happen together spread apart.
  return draw_duration(time, whole / 2, whole);
}

milliseconds retry_after_wait(std::chrono::seconds retry_after, const TimeSource& time) {
  const milliseconds asked = std::min<milliseconds>(retry_after, kLongestRetryAfter);
  // A requested 10 s becomes a draw between 10 and 15 s, and never less than one second.
  const milliseconds drawn = draw_duration(time, asked, asked * 3 / 2);
  return std::max<milliseconds>(drawn, std::chrono::seconds(1));
}

void note_failure(Backoff& backoff, const TimeSource& time,
                  std::optional<std::chrono::seconds> retry_after) {
  ++backoff.failures;
  backoff.until_changed = false;
  milliseconds wait = jittered_wait(backoff.failures, time);
  if (retry_after) wait = std::max(wait, retry_after_wait(*retry_after, time));
  backoff.next_due = time.monotonic() + wait;
}

void note_failure(SaveBackoff& wait, std::uint64_t size, std::uint64_t mtime,
                  const TimeSource& time, std::optional<std::chrono::seconds> retry_after) {
  // A different size or mtime starts over, so the count becomes 1.
  if (wait.size != size || wait.mtime != mtime) wait = SaveBackoff{size, mtime, {}};
  note_failure(wait.backoff, time, retry_after);
}

void bring_forward(Backoff& backoff, const TimeSource& time) {
  // min never lengthens a wait that is already due sooner.
  if (backoff.failures == 0 || backoff.until_changed) return;
  const auto soon = time.monotonic() + draw_duration(time, kWakeWaitLow, kWakeWaitHigh);
  backoff.next_due = std::min(backoff.next_due, soon);
}
