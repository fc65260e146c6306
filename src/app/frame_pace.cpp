#include "app/frame_pace.h"

FrameWait wait_before_next_frame(const PaceInputs& now) {
  if (!now.shown) return {WaitOn::RepaintRequest, kIdleFrameWait};
  if (now.iconified) return {WaitOn::WindowSystem, kIdleFrameWait};
  if (now.settle_frames > 0) return {WaitOn::Nothing, Seconds::zero()};
  if (now.animating) return {WaitOn::WindowSystem, kAnimationFrameWait};
  return {WaitOn::WindowSystem, kIdleFrameWait};
}

AfterWait after_wait(const FrameWait& wait, const WaitEnded& ended, int settle_frames) {
  // The clock says whether the window system's wait ran out: it does not tell. A little short of
  // the timeout still counts as run out, for a wait that the system ends a moment early.
  const bool waited_at_all = wait.timeout > Seconds::zero();
  const bool cut_short = ended.waited < wait.timeout * 0.95;
  const bool woken = waited_at_all && (ended.repaint_requested || cut_short);
  if (woken) return {true, kSettleFrames};
  return {false, settle_frames > 0 ? settle_frames - 1 : 0};
}
