#pragma once
// What the widgets need beyond the toolkit's own context: the fonts, the browser and (in tests)
// the probe. One session belongs to one toolkit context, reachable through the context itself.

#include <imgui.h>

#include "app/fonts.h"
#include "app/keyboard.h"
#include "app/palette.h"
#include "app/probe.h"
#include "state/ui_context.h"

struct UiSession {
  UiFonts fonts;
  UiContext* ui = nullptr;  // opens addresses, asks for repaints
  Probe* probe = nullptr;   // set by tests: every drawn item is recorded
  bool animating = false;   // something animates (a spinner): keep frames coming
  // Pixels per point on the display the window is on: every size the screens give in points is
  // drawn this many times as large (2 at 200 % display scaling).
  float scale = 1;
  // The system's text size: font sizes, and the rows and columns that hold text, are this many
  // times as large (1.5 at 150 %); the rest of the window keeps its size.
  float text_scale = 1;
  KeyboardFocus keyboard;
  // The colours the screens draw with: the standard palette, or the high-contrast one while the
  // system asks for it.
  const Palette* palette = &kStandardPalette;
  // Set by the renderer: switches blending to premultiplied colour for the images that follow.
  ImDrawCallback premultiplied_blend = nullptr;
};

// Binds the session to the current toolkit context.
void install_session(UiSession& session);
// The session of the current toolkit context.
UiSession& session();
