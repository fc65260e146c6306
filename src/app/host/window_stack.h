#pragma once
// The window system, the window, the toolkit's context with its renderer, and the font texture:
// set up in that order, each on the one below it, and taken down in the reverse order by one
// destructor, from whatever stage set-up reached. GUI thread only.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "app/host/font_texture.h"
#include "app/host/window_host.h"
#include "app/ui_session.h"
#include "tray/main_window.h"

struct GLFWwindow;

// The window's state as its callbacks and the tray leave it for the next pass of the loop.
// Tracked here rather than asked of the X server each frame: every question is a round trip,
// which is most of what an idle frame would cost.
struct WindowFlags {
  bool shown = true;
  bool iconified = false;
  bool revealed = false;  // brought back since the last frame: the layout settles, all is drawn
  bool damaged = false;   // the window system lost what the window showed: draw it again
  float scale = 1;        // pixels per point of the display the window is on
  bool focused = false;   // the window has the keyboard focus
  // The keys that move the focus and press controls, since the last frame. The toolkit keeps
  // only whether a key is down, which misses a press released before the next frame.
  std::vector<KeyPress> keys;
};

class WindowStack {
 public:
  // Repaint requests reach `ui`'s loop while the toolkit is up; before and after they are dropped.
  explicit WindowStack(HostUiContext& ui) : ui_(ui) {}
  ~WindowStack();
  WindowStack(const WindowStack&) = delete;
  WindowStack& operator=(const WindowStack&) = delete;

  // Each step returns the reason it failed, or nothing. The window system first.
  std::optional<std::string> start_window_system();
  // Pixels per point of the primary display, known once the window system is up.
  float primary_display_scale() const;
  // The window, shown or not, with its drawing context current.
  // `text_scale` widens it for the system's text size, as the careers table's columns grow.
  std::optional<std::string> open_window(bool visible, float text_scale = 1);
  // The toolkit's context over `atlas` (which must outlive the stack), its renderer and the
  // session; repaint requests reach the loop from here on.
  void start_toolkit(ImFontAtlas& atlas, UiSession& session);
  // From here on the window's callbacks keep `flags()` up to date.
  void follow_window_events();

  GLFWwindow* window() const { return window_; }
  WindowFlags& flags() { return flags_; }
  FontTexture& font_texture() { return font_texture_; }
  // Pixels per point of the display the window is on now.
  float window_scale() const;
  // The smallest window the screens fit in, at `scale`.
  void set_size_limits(float scale, float text_scale = 1);

  // Into the tray: nothing is drawn until the window is shown again.
  void hide_in_tray();
  // The window is on screen again, shown from here or by another process (a second start on
  // Windows): the loop draws it and lets its layout settle.
  void note_shown_again();

  // The window is on screen and has the focus, as the loop last found it. Read from any thread:
  // the tray asks before it notifies, since a player looking at the window needs no notification.
  bool in_front() const { return in_front_.load(); }
  void set_in_front(bool in_front) { in_front_.store(in_front); }

 private:
  HostUiContext& ui_;
  bool window_system_ = false;
  GLFWwindow* window_ = nullptr;
  bool toolkit_ = false;
  FontTexture font_texture_;
  WindowFlags flags_;
  std::atomic<bool> in_front_{false};
};

// The main window as the tray and a second start bring it back.
class HostWindow : public MainWindow {
 public:
  HostWindow(WindowStack& stack, HostUiContext& ui) : stack_(stack), ui_(ui) {}

  void show() override;
  void restore() override;
  void focus() override;

 private:
  WindowStack& stack_;
  HostUiContext& ui_;
};
