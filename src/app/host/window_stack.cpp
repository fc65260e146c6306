#include "app/host/window_stack.h"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cmath>
#include <optional>

#include "app/images.h"

namespace {

// In points: the window system makes them pixels for the display the window opens on.
constexpr int kInitialWidth = 980, kInitialHeight = 640;
constexpr float kMinimumWidth = 720, kMinimumHeight = 420;

// The description of the window system's last error, or `fallback` when it gave none.
std::string window_system_error(const char* fallback) {
  const char* description = nullptr;
  glfwGetError(&description);
  return description != nullptr && description[0] != '\0' ? description : fallback;
}

// Pixels per point: what the system's display scaling asks for (1.5 at 150 %).
float display_scale(float reported) {
  return reported > 0 ? reported : 1;
}

WindowFlags& flags_of(GLFWwindow* window) {
  return *static_cast<WindowFlags*>(glfwGetWindowUserPointer(window));
}

void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

std::optional<KeyPress> key_press(int key, int mods) {
  const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
  switch (key) {
    case GLFW_KEY_TAB:
      return KeyPress{NavKey::Tab, shift};
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
      return KeyPress{NavKey::Enter, shift};
    case GLFW_KEY_SPACE:
      return KeyPress{NavKey::Space, shift};
    case GLFW_KEY_ESCAPE:
      return KeyPress{NavKey::Escape, shift};
    case GLFW_KEY_LEFT:
      return KeyPress{NavKey::Left, shift};
    case GLFW_KEY_RIGHT:
      return KeyPress{NavKey::Right, shift};
    case GLFW_KEY_UP:
      return KeyPress{NavKey::Up, shift};
    case GLFW_KEY_DOWN:
      return KeyPress{NavKey::Down, shift};
    case GLFW_KEY_C:
      if ((mods & GLFW_MOD_CONTROL) != 0) return KeyPress{NavKey::Copy, shift};
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void set_window_icon(GLFWwindow* window) {
  Image logo = logo_image();
  if (!logo.valid()) return;
  GLFWimage icon{logo.width, logo.height, logo.rgba.data()};
  glfwSetWindowIcon(window, 1, &icon);
}

}  // namespace

WindowStack::~WindowStack() {
  if (toolkit_) {
    ui_.detach();
    font_texture_.release();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
  }
  if (window_ != nullptr) glfwDestroyWindow(window_);
  if (window_system_) glfwTerminate();
}

std::optional<std::string> WindowStack::start_window_system() {
  window_system_ = glfwInit() == GLFW_TRUE;
  if (!window_system_) return window_system_error("the window system is unavailable");
  return std::nullopt;
}

float WindowStack::primary_display_scale() const {
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  if (monitor == nullptr) return 1;
  float x = 1, y = 1;
  glfwGetMonitorContentScale(monitor, &x, &y);
  return display_scale(x);
}

std::optional<std::string> WindowStack::open_window(bool visible, float text_scale) {
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, visible ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, "Kestrow");
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "kestrow");
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  const int width = static_cast<int>(std::lround(kInitialWidth * text_scale));
  window_ = glfwCreateWindow(width, kInitialHeight, "Kestrow", nullptr, nullptr);
  if (window_ == nullptr) return window_system_error("the window could not be created");
  flags_.shown = visible;
  flags_.focused = glfwGetWindowAttrib(window_, GLFW_FOCUSED) == GLFW_TRUE;
  flags_.scale = window_scale();
  set_size_limits(flags_.scale, text_scale);
  set_window_icon(window_);
  glfwMakeContextCurrent(window_);
  glfwSwapInterval(1);
  return std::nullopt;
}

void WindowStack::start_toolkit(ImFontAtlas& atlas, UiSession& session) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext(&atlas);
  toolkit_ = true;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing of the window's layout is saved
  io.LogFilename = nullptr;
  install_session(session);
  session.premultiplied_blend = premultiplied_blend;
  // Before the toolkit's own, which passes focus changes on to this one. Events arrive only once
  // the loop waits, after `follow_window_events` has pointed the window at its flags.
  glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int focused) {
    if (glfwGetWindowUserPointer(w) != nullptr) flags_of(w).focused = focused != 0;
  });
  // Before the toolkit's own too, which passes every key on to this one.
  glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int, int action, int mods) {
    if (glfwGetWindowUserPointer(w) == nullptr || action == GLFW_RELEASE) return;
    if (const auto press = key_press(key, mods)) flags_of(w).keys.push_back(*press);
  });
  ImGui_ImplGlfw_InitForOpenGL(window_, true);
  // Tab moves the program's own focus (keyboard.h); the toolkit's would take it to text fields.
  io.KeyMap[ImGuiKey_Tab] = -1;
  ImGui_ImplOpenGL3_Init("#version 150");
  FontTexture::create_renderer_objects(atlas);
  ui_.attach();
}

void WindowStack::follow_window_events() {
  ui_.set_hidden(!flags_.shown);
  glfwSetWindowUserPointer(window_, &flags_);
  glfwSetWindowIconifyCallback(
      window_, [](GLFWwindow* w, int iconified) { flags_of(w).iconified = iconified != 0; });
  // An uncovered, restored or resized window has lost its picture, however still the program
  // is: the window system's refresh request marks it, and the next pass draws even a frame that
  // looks like the last one. (Waking early is no sign of it: the request may come late in a
  // wait, or while the program is busy.)
  glfwSetWindowRefreshCallback(window_, [](GLFWwindow* w) { flags_of(w).damaged = true; });
  // Moved to a display of another scale (the window system resizes it to match).
  glfwSetWindowContentScaleCallback(
      window_, [](GLFWwindow* w, float x, float) { flags_of(w).scale = display_scale(x); });
  flags_.scale = window_scale();

  // The display size is known from here on; while the window is hidden it keeps its last value.
  int width = 0, height = 0;
  glfwGetWindowSize(window_, &width, &height);
  ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
}

float WindowStack::window_scale() const {
  float x = 1, y = 1;
  glfwGetWindowContentScale(window_, &x, &y);
  return display_scale(x);
}

void WindowStack::set_size_limits(float scale, float text_scale) {
  glfwSetWindowSizeLimits(
      window_, static_cast<int>(std::lround(kMinimumWidth * scale * text_scale)),
      static_cast<int>(std::lround(kMinimumHeight * scale)), GLFW_DONT_CARE, GLFW_DONT_CARE);
}

void WindowStack::hide_in_tray() {
  glfwHideWindow(window_);
  ui_.set_hidden(true);
  flags_.shown = false;
}

void WindowStack::note_shown_again() {
  ui_.set_hidden(false);
  flags_.shown = true;
  flags_.revealed = true;
}

void HostWindow::show() {
  glfwShowWindow(stack_.window());
  stack_.note_shown_again();
}

void HostWindow::restore() {
  glfwRestoreWindow(stack_.window());  // from minimized, and from maximized to its normal placement
  stack_.flags().iconified = false;
  stack_.flags().revealed = true;
}

void HostWindow::focus() {
  glfwFocusWindow(stack_.window());
}
