#pragma once
// How the GUI loop paces its frames: how long it waits before the next one and on what, and what
// the way a wait ended says about the frames that follow. Pure decisions, kept apart from the
// window system so that why an idle window sleeps and a busy one does not reads in one place.

#include <chrono>

using Seconds = std::chrono::duration<double>;

// After input the toolkit needs a few more frames to settle hover states and pop-ups.
inline constexpr int kSettleFrames = 3;
// An idle window still looks once a second (a clock on screen moves on, a job's news shows).
inline constexpr Seconds kIdleFrameWait{1.0};
inline constexpr Seconds kAnimationFrameWait{1.0 / 30};

enum class WaitOn {
  Nothing,         // the next frame follows at once; only what has come in is handled
  WindowSystem,    // input, a repaint request or the timeout, whichever comes first
  RepaintRequest,  // hidden in the tray: the window system has nothing to say, only jobs wake it
};

struct FrameWait {
  WaitOn on = WaitOn::WindowSystem;
  Seconds timeout{};
};

// What the window is doing when the loop is about to wait.
struct PaceInputs {
  bool shown = true;       // false while hidden in the tray
  bool iconified = false;  // minimized: shown, but nothing of it is on screen
  bool animating = false;  // the last frame moves something (a spinner)
  int settle_frames = 0;   // frames still to come before the layout has settled
};

FrameWait wait_before_next_frame(const PaceInputs& now);

// How a wait ended.
struct WaitEnded {
  Seconds waited{};
  bool repaint_requested = false;  // the hidden window's wait says so itself
};

struct AfterWait {
  bool woken = false;  // by input or a repaint request, before the timeout
  int settle_frames = 0;
};

// A wait cut short means something happened: the frames that follow settle the layout again.
// A wait that runs out, or a frame that did not wait, counts one settle frame off.
AfterWait after_wait(const FrameWait& wait, const WaitEnded& ended, int settle_frames);
