#pragma once
// The per-frame step of the GUI loop: the panels in their order, the settings and consent
// windows and what their answers change, hiding to the tray on close, and the scan wake-up when
// the account arrives. Runs between the toolkit's new frame and its render.

#include "app/app.h"

struct FrameInput {
  bool close_requested = false;  // the user asked to close the window in this frame
  // The window is hidden in the tray: the state logic runs, nothing is drawn (no toolkit frame
  // is needed around the call).
  bool hidden = false;
};

enum class WindowRequest {
  None,
  Hide,   // cancel the close and hide the window in the tray
  Close,  // let the close go ahead: the GUI loop ends
};

struct FrameOutcome {
  WindowRequest window = WindowRequest::None;
};

FrameOutcome frame_update(App& app, const FrameInput& input);
