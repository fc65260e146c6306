#include "app/host/window_host.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>

#include "app/frame_update.h"
#include "app/images.h"
#include "app/startup.h"
#include "app/ui_session.h"
#include "platform/process.h"

#ifdef KESTROW_TEST_HOOKS
#include "app/host/test_hooks.h"
#endif

void HostUiContext::request_repaint() {
  std::lock_guard lock(mutex_);
  if (attached_) glfwPostEmptyEvent();
}

void HostUiContext::open_url(const std::string& url) { platform::open_in_browser(url); }

void HostUiContext::attach() {
  std::lock_guard lock(mutex_);
  attached_ = true;
}

void HostUiContext::detach() {
  std::lock_guard lock(mutex_);
  attached_ = false;
}

void HostUiContext::request_reveal() {
  reveal_ = true;
  request_repaint();
}

namespace {

constexpr int kInitialWidth = 980, kInitialHeight = 640;
constexpr int kMinimumWidth = 720, kMinimumHeight = 420;
// After input the toolkit needs a few more frames to settle hover states and pop-ups.
constexpr int kSettleFrames = 3;
constexpr double kIdleFrameSeconds = 1.0;
constexpr double kAnimationFrameSeconds = 1.0 / 30;

// The description of the window system's last error, or `fallback` when it gave none.
std::string window_system_error(const char* fallback) {
  const char* description = nullptr;
  glfwGetError(&description);
  return description != nullptr && description[0] != '\0' ? description : fallback;
}

Texture make_gl_texture(const Image& image) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image.rgba.data());
  return Texture{reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)), image.width,
                 image.height, image.name};
}

void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void set_window_icon(GLFWwindow* window) {
  Image logo = logo_image();
  if (!logo.valid()) return;
  GLFWimage icon{logo.width, logo.height, logo.rgba.data()};
  glfwSetWindowIcon(window, 1, &icon);
}

}  // namespace

std::variant<int, std::string> run_window(const WindowOptions& options,
                                          std::shared_ptr<HostUiContext> ui) {
  if (!glfwInit()) return window_system_error("the window system is unavailable");

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, "Kestrow");
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "kestrow");
  GLFWwindow* window = glfwCreateWindow(kInitialWidth, kInitialHeight, "Kestrow", nullptr, nullptr);
  if (window == nullptr) {
    std::string reason = window_system_error("the window could not be created");
    glfwTerminate();
    return reason;
  }
  glfwSetWindowSizeLimits(window, kMinimumWidth, kMinimumHeight, GLFW_DONT_CARE, GLFW_DONT_CARE);
  set_window_icon(window);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing of the window's layout is saved
  io.LogFilename = nullptr;
  UiSession session;
  install_session(session);
  session.premultiplied_blend = premultiplied_blend;
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 150");
  ui->attach();

  App app = start_app(session, ui, make_gl_texture);

#ifdef KESTROW_TEST_HOOKS
  TestHooks hooks;
#endif
  bool visible = options.visible;
  int settle_frames = kSettleFrames;
  for (;;) {
    double wait = kIdleFrameSeconds;
    if (visible && settle_frames > 0) {
      wait = 0;
    } else if (visible && session.animating) {
      wait = kAnimationFrameSeconds;
    }
    const auto before = std::chrono::steady_clock::now();
    if (wait > 0) {
      glfwWaitEventsTimeout(wait);
    } else {
      glfwPollEvents();
    }
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - before;
    if (wait > 0 && waited.count() < wait * 0.95) {
      settle_frames = kSettleFrames;  // woken by input or a repaint request
    } else if (settle_frames > 0) {
      --settle_frames;
    }

    if (ui->take_reveal_request()) {
      glfwShowWindow(window);
      if (glfwGetWindowAttrib(window, GLFW_ICONIFIED)) glfwRestoreWindow(window);
      glfwFocusWindow(window);
      settle_frames = kSettleFrames;
    }
    visible = glfwGetWindowAttrib(window, GLFW_VISIBLE) && !glfwGetWindowAttrib(window, GLFW_ICONIFIED);

    // New glyphs join the atlas between frames, never during one.
    if (session.fonts.needs_rebuild()) {
      session.fonts.build(*io.Fonts);
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
    }

    const bool close_requested = glfwWindowShouldClose(window);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    session.animating = false;
    const FrameOutcome outcome = frame_update(app, FrameInput{close_requested});
    ImGui::Render();

    if (outcome.window == WindowRequest::Close) break;
    if (close_requested) glfwSetWindowShouldClose(window, GLFW_FALSE);
    if (outcome.window == WindowRequest::Hide) {
      glfwHideWindow(window);
      visible = false;
    }
    if (!visible) continue;

    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
#ifdef KESTROW_TEST_HOOKS
    // Read back before the swap, while the back buffer still holds the frame.
    hooks.after_frame(width, height);
#endif
    glfwSwapBuffers(window);
  }

  ui->detach();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
