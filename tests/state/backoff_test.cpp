/*
 * Tests the retry waits after failures. The unjittered wait doubles from 30 s and stops at 30 min,
 * and the jittered wait lies in its upper half, set by a draw that the time source supplies. A
 * Retry-After longer than the backoff is used instead, capped and spread. A wait for a new version
 * of a file restarts the count, and waking brings running waits forward. ManualClock fixes both
 * the draw and the monotonic time, so every wait can be compared exactly.
 */
#include <gtest/gtest.h>

#include <set>

#include "state/app_state.h"
#include "state/backoff.h"
#include "support/manual_clock.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// The wait after each number of failures, with the draw at the bottom and at the top of its
// range: the upper half of the unjittered wait, which doubles from 30 s and stops at 30 min.
TEST(Backoff, EachWaitLiesInTheUpperHalfOfTheDoublingWait) {
  struct Case {
    int failures;
    std::chrono::seconds unjittered;
  };
  // 30 s × 2^(failures−1): 7 failures would give 1920 s, which is capped at 1800 s.
  const Case table[] = {{1, 30s},  {2, 60s},   {3, 120s},  {4, 240s},   {5, 480s},
                        {6, 960s}, {7, 1800s}, {8, 1800s}, {100, 1800s}};
  ManualClock clock;
  for (const Case& c : table) {
    EXPECT_EQ(unjittered_wait(c.failures), c.unjittered) << c.failures << " failures";
    clock.draw_at(0.0);
    // With the draw at 0.0 the wait is half; for example, 3 failures give 120 s, so 60000 ms.
    EXPECT_EQ(jittered_wait(c.failures, clock.source()), milliseconds(c.unjittered) / 2)
        << c.failures << " failures, lowest draw";
    clock.draw_at(1.0);
    EXPECT_EQ(jittered_wait(c.failures, clock.source()), milliseconds(c.unjittered))
        << c.failures << " failures, highest draw";
  }
}

// The real generator: the first wait within [15, 30] s, the longest within [15, 30] min, and the
// draws actually differ (copies started together do not wait alike).
TEST(Backoff, RealDrawsStayInRangeAndSpread) {
  // The system source's draws are random, so only the ranges and the spread are checked.
  const TimeSource time = system_time_source();
  std::set<milliseconds::rep> firsts;
  for (int i = 0; i < 200; ++i) {
    const milliseconds first = jittered_wait(1, time);
    EXPECT_GE(first, 15s);
    EXPECT_LE(first, 30s);
    firsts.insert(first.count());
    const milliseconds longest = jittered_wait(20, time);
    EXPECT_GE(longest, 15min);
    EXPECT_LE(longest, 30min);
  }
  // More than 100 distinct first waits out of 200 shows that the draws spread.
  EXPECT_GT(firsts.size(), 100u);
}

TEST(Backoff, ARetryAfterLongerThanTheBackoffIsHonouredCappedAndSpread) {
  struct Case {
    const char* what;
    std::optional<std::chrono::seconds> retry_after;
    double draw;
    milliseconds wait;
  };
  // A Retry-After is used only when it is longer than the backoff, is capped at 1800 s, and is
  // stretched by up to half again by the draw: 600 s gives 600–900 s, and 86400 s gives 1800–2700
  // s.
  const Case table[] = {
      {"no Retry-After: the backoff", std::nullopt, 1.0, 30s},
      {"a short one: the backoff is longer", 5s, 1.0, 30s},
      {"a long one, lowest draw", 600s, 0.0, 600s},
      {"a long one, highest draw: half as long again", 600s, 1.0, 900s},
      {"longer than 30 min counts as 30 min", 86400s, 0.0, 1800s},
      {"capped, highest draw", 86400s, 1.0, 2700s},
  };
  for (const Case& c : table) {
    ManualClock clock;
    clock.draw_at(c.draw);
    Backoff backoff;
    note_failure(backoff, clock.source(), c.retry_after);
    EXPECT_EQ(backoff.next_due - clock.monotonic(), c.wait) << c.what;
  }
  ManualClock clock;
  // A Retry-After of zero still waits one second.
  EXPECT_EQ(retry_after_wait(0s, clock.source()), 1s) << "at least a second";
}

TEST(Backoff, IsDueOnceItsWaitHasPassed) {
  ManualClock clock;
  Backoff backoff;
  EXPECT_TRUE(due(backoff, clock.monotonic())) << "no failure yet";
  note_failure(backoff, clock.source());
  EXPECT_FALSE(due(backoff, clock.monotonic()));
  clock.advance(29s);
  EXPECT_FALSE(due(backoff, clock.monotonic()));
  // The wait ends exactly 30 s after the first failure, not before.
  clock.advance(1s);
  EXPECT_TRUE(due(backoff, clock.monotonic()));
  note_failure(backoff, clock.source());
  EXPECT_EQ(backoff.failures, 2);
  EXPECT_EQ(backoff.next_due, clock.monotonic() + 60s);
  // With until_changed set, a day's wait is still not enough.
  backoff.until_changed = true;
  clock.advance(24h);
  EXPECT_FALSE(due(backoff, clock.monotonic())) << "waits for the file to change";
}

TEST(Backoff, ANewVersionOfTheFileStartsAfresh) {
  ManualClock clock;
  SaveBackoff wait;
  note_failure(wait, 100, 7, clock.source());
  note_failure(wait, 100, 7, clock.source());
  EXPECT_EQ(wait.backoff.failures, 2);
  EXPECT_FALSE(due(&wait, 100, 7, clock.monotonic()));
  // A change in the first number starts afresh, so that version does not wait.
  EXPECT_TRUE(due(&wait, 101, 7, clock.monotonic())) << "another version does not wait";
  // A file with no backoff record is always due.
  EXPECT_TRUE(due(nullptr, 100, 7, clock.monotonic()));
  // A failure with a new second number resets the count to 1, and so the wait to 30 s.
  note_failure(wait, 100, 8, clock.source());
  EXPECT_EQ(wait.backoff.failures, 1);
  EXPECT_EQ(wait.backoff.next_due, clock.monotonic() + 30s);
}

// Resuming or the network's return: every running wait ends within [1, 10] s; the failures
// stay counted, and a wait for a new version of the file is not touched.
TEST(Backoff, WakingBringsEveryRunningWaitForward) {
  ManualClock clock;
  AppState state;
  state.account_retry.emplace();
  for (int i = 0; i < 8; ++i)
    note_failure(*state.account_retry, clock.source());
  note_failure(state.summary_retry["/s/a.fm"], 1, 1, clock.source());
  SaveBackoff& changed = state.sync_retry["/s/b.fm"];
  note_failure(changed, 1, 1, clock.source());
  changed.backoff.until_changed = true;
  SaveBackoff& soon = state.sync_retry["/s/c.fm"];
  soon.backoff = Backoff{1, clock.monotonic() + 500ms};

  // A draw of 0.5 gives 1 s + 0.5 × 9 s = 5.5 s, inside the range of [1, 10] s.
  clock.draw_at(0.5);
  bring_waits_forward(state, clock.source());
  EXPECT_EQ(state.account_retry->next_due, clock.monotonic() + 5500ms);
  EXPECT_EQ(state.account_retry->failures, 8);
  EXPECT_EQ(state.summary_retry["/s/a.fm"].backoff.next_due, clock.monotonic() + 5500ms);
  EXPECT_TRUE(changed.backoff.until_changed);
  // The 500 ms wait is already shorter than 5.5 s, so it is left unchanged.
  EXPECT_EQ(soon.backoff.next_due, clock.monotonic() + 500ms) << "a shorter wait stays";
  clock.advance(10s);
  EXPECT_TRUE(due(state.account_retry, clock.monotonic()));
  // The wait for a new version stays in place even after 10 s.
  EXPECT_FALSE(due(&changed, 1, 1, clock.monotonic()));
}

}  // namespace
