#pragma once
// The steps of one pass of the GUI loop: wait for the next frame, handle what came in between
// frames, run the frame update, and draw the frame unless it looks like the one on screen. What
// the loop keeps from one pass to the next is in `WindowLoop`. GUI thread only.

#include <cstdint>

#include "app/app.h"
#include "app/frame_pace.h"
#include "app/frame_update.h"
#include "app/host/loop_observer.h"
#include "app/host/window_host.h"
#include "app/host/window_stack.h"
#include "app/ui_session.h"
#include "platform/system_look.h"

struct WindowLoop {
  WindowStack& stack;
  HostUiContext& ui;
  UiSession& session;
  ImFontAtlas& atlas;
  App& app;
  LoopObserver* observer;                       // null in the shipped program
  platform::SystemLookWatcher* look = nullptr;  // high contrast and the text size
  int settle_frames = kSettleFrames;
  bool woken = false;             // the last wait was cut short by input or a repaint request
  bool drawing = false;           // the window is on screen in this pass
  std::uint64_t shown_frame = 0;  // the digest of the frame on screen; 0 when it must be drawn
};

// Waits as long as the window's state asks (frame_pace.h), handling the window system's events.
void wait_for_next_frame(WindowLoop& loop);
// Clicks on the tray icon, a second start, a request to quit, a revealed or damaged window,
// another display scale, high contrast or text size, new glyphs. False when the program is to end.
bool between_frames(WindowLoop& loop);
// Runs the frame update, into a toolkit frame when the window is on screen.
FrameOutcome update_frame(WindowLoop& loop);
// Draws and shows the frame, unless it looks exactly like the one on screen and nothing asks for
// it to be drawn again.
void draw_if_changed(WindowLoop& loop);
