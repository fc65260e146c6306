// How long the GUI loop waits before its next frame, and on what: an idle window sleeps, a
// settling or animating one does not, and a hidden one listens only for the jobs.

#include "app/frame_pace.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The table fixes an order of precedence. A hidden window (shown false) waits on a repaint request
// whatever else is set. A minimized one waits 1 s on the window system even while settling or
// animating. Settle frames then rule out any wait, and animation alone caps the wait at 1/30 s,
// about 33 ms.
TEST(FramePace, TheWaitBeforeTheNextFrameFollowsWhatTheWindowIsDoing) {
  struct Case {
    const char* name;
    PaceInputs now;
    WaitOn on;
    Seconds timeout;
  };
  const Case cases[] = {
      {"idle", {.shown = true}, WaitOn::WindowSystem, 1s},
      {"just woken, settling", {.settle_frames = kSettleFrames}, WaitOn::Nothing, 0s},
      {"last settle frame", {.settle_frames = 1}, WaitOn::Nothing, 0s},
      {"animating", {.animating = true}, WaitOn::WindowSystem, Seconds(1.0 / 30)},
      {"settling while animating", {.animating = true, .settle_frames = 2}, WaitOn::Nothing, 0s},
      {"minimized", {.iconified = true}, WaitOn::WindowSystem, 1s},
      {"minimized, settling and animating",
       {.iconified = true, .animating = true, .settle_frames = 2},
       WaitOn::WindowSystem,
       1s},
      {"hidden in the tray", {.shown = false}, WaitOn::RepaintRequest, 1s},
      {"hidden, settling and animating",
       {.shown = false, .animating = true, .settle_frames = 3},
       WaitOn::RepaintRequest,
       1s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameWait wait = wait_before_next_frame(c.now);
    EXPECT_EQ(wait.on, c.on);
    // Seconds carries a fractional count here (1.0 / 30), so the timeouts are compared as doubles,
    // within the few ulps EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(wait.timeout.count(), c.timeout.count());
  }
}

// A window-system wait that ends well before its timeout (200 ms of 1 s, or 0 s) counts as woken
// and restarts settling at kSettleFrames. One ending near or past it (970 ms of 1 s, or 40 ms of a
// 33 ms animation wait) only takes one settle frame off, never below zero. A hidden wait is woken
// only by the repaint flag, whatever its length, and no wait at all is never woken.
TEST(FramePace, AWaitCutShortSettlesTheLayoutAgainAndOneThatRanOutCountsAFrameOff) {
  const FrameWait idle{WaitOn::WindowSystem, 1s};
  const FrameWait hidden{WaitOn::RepaintRequest, 1s};
  const FrameWait none{WaitOn::Nothing, 0s};
  struct Case {
    const char* name;
    FrameWait wait;
    WaitEnded ended;
    int settle_frames_before;
    bool woken;
    int settle_frames_after;
  };
  const Case cases[] = {
      {"idle wait ran out", idle, {1s, false}, 0, false, 0},
      {"idle wait ran out a moment early", idle, {970ms, false}, 0, false, 0},
      {"woken by input or a repaint", idle, {200ms, false}, 0, true, kSettleFrames},
      {"woken at once", idle, {0s, false}, 1, true, kSettleFrames},
      {"animation wait ran out",
       {WaitOn::WindowSystem, Seconds(1.0 / 30)},
       {40ms, false},
       0,
       false,
       0},
      {"no wait while settling", none, {0s, false}, 3, false, 2},
      {"no wait, last settle frame", none, {0s, false}, 1, false, 0},
      {"hidden, a repaint asked", hidden, {400ms, true}, 0, true, kSettleFrames},
      {"hidden, a repaint asked as the wait ran out", hidden, {1s, true}, 0, true, kSettleFrames},
      {"hidden, nothing asked", hidden, {1s, false}, 2, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AfterWait after = after_wait(c.wait, c.ended, c.settle_frames_before);
    EXPECT_EQ(after.woken, c.woken);
    EXPECT_EQ(after.settle_frames, c.settle_frames_after);
  }
}

}  // namespace
