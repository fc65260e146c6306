#pragma once
// The window host: one GLFW window with an OpenGL 3 context, Dear ImGui on top, and the GUI loop
// that runs the frame update. Frames run on input, on repaint requests and at least once a
// second; nothing is drawn while the window is hidden.

#include <memory>
#include <string>
#include <variant>

#include "app/host/host_ui_context.h"

struct WindowOptions {
  bool visible = true;  // false with "--minimized"
};

// Runs the GUI loop until the window is closed for good. Returns the exit code, or the reason
// why the loop could not start.
std::variant<int, std::string> run_window(const WindowOptions& options,
                                          std::shared_ptr<HostUiContext> ui);
