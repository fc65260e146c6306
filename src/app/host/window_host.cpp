#include "app/host/window_host.h"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
// The names of OpenGL after 1.1 (Windows' gl.h stops at 1.1; the calls used are all 1.1).
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <optional>
#include <thread>

#include "app/frame_update.h"
#include "app/host/font_texture.h"
#include "app/images.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "app/style.h"
#include "app/ui_session.h"
#include "log/log.h"
#include "platform/process.h"
#include "tray/main_window.h"
#include "tray/tray_icon.h"

#ifdef KESTROW_TEST_HOOKS
#include "app/host/test_hooks.h"
#endif

void HostUiContext::request_repaint() {
  std::lock_guard lock(mutex_);
  if (!attached_) return;
  if (hidden_) {
    repaint_requested_ = true;
    woken_.notify_one();
  } else {
    glfwPostEmptyEvent();
  }
}

void HostUiContext::set_hidden(bool hidden) {
  std::lock_guard lock(mutex_);
  hidden_ = hidden;
}

bool HostUiContext::wait_while_hidden(std::chrono::duration<double> timeout) {
  std::unique_lock lock(mutex_);
  woken_.wait_for(lock, timeout, [&] { return repaint_requested_; });
  const bool requested = repaint_requested_;
  repaint_requested_ = false;
  return requested;
}

void HostUiContext::open_url(const std::string& url) {
  platform::open_in_browser(url);
}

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

void HostUiContext::request_quit() {
  quit_ = true;
  request_repaint();
}

namespace {

// In points: the window system makes them pixels for the display the window opens on.
constexpr int kInitialWidth = 980, kInitialHeight = 640;
constexpr float kMinimumWidth = 720, kMinimumHeight = 420;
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
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.rgba.data());
  return Texture{reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)), image.width,
                 image.height, image.name};
}

void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

struct WindowFlags {
  bool shown;
  bool iconified;
  bool revealed = false;  // brought back since the last frame: the layout settles, all is drawn
  bool damaged = false;   // the window system lost what the window showed: draw it again
  float scale = 1;        // pixels per point of the display the window is on
};

// An uncovered, restored or resized window has lost its picture, however still the program is:
// the window system's refresh request marks it, and the next pass draws even a frame that looks
// like the last one. (Waking early is no sign of it: the request may come late in a wait, or
// while the program is busy.)
void redraw_on_refresh(GLFWwindow* window) {
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) {
    static_cast<WindowFlags*>(glfwGetWindowUserPointer(w))->damaged = true;
  });
}

// Pixels per point: what the system's display scaling asks for (1.5 at 150 %).
float display_scale(float reported) {
  return reported > 0 ? reported : 1;
}

float window_scale(GLFWwindow* window) {
  float x = 1, y = 1;
  glfwGetWindowContentScale(window, &x, &y);
  return display_scale(x);
}

float primary_monitor_scale() {
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  if (monitor == nullptr) return 1;
  float x = 1, y = 1;
  glfwGetMonitorContentScale(monitor, &x, &y);
  return display_scale(x);
}

void set_size_limits(GLFWwindow* window, float scale) {
  glfwSetWindowSizeLimits(window, static_cast<int>(std::lround(kMinimumWidth * scale)),
                          static_cast<int>(std::lround(kMinimumHeight * scale)), GLFW_DONT_CARE,
                          GLFW_DONT_CARE);
}

// The main window as the tray and a second start bring it back.
class HostWindow : public MainWindow {
 public:
  HostWindow(GLFWwindow* window, WindowFlags& flags, HostUiContext& ui)
      : window_(window), flags_(flags), ui_(ui) {}

  void show() override {
    glfwShowWindow(window_);
    ui_.set_hidden(false);
    flags_.shown = true;
    flags_.revealed = true;
  }
  void restore() override {
    glfwRestoreWindow(window_);  // from minimized, and from maximized to its normal placement
    flags_.iconified = false;
    flags_.revealed = true;
  }
  void focus() override { glfwFocusWindow(window_); }

 private:
  GLFWwindow* window_;
  WindowFlags& flags_;
  HostUiContext& ui_;
};

// A digest of everything a frame would draw, to tell whether it differs from the last one.
std::uint64_t frame_digest(const ImDrawData* data) {
  std::uint64_t hash = 1469598103934665603ull;
  const auto mix = [&](const void* bytes, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i)
      hash = (hash ^ p[i]) * 1099511628211ull;
  };
  mix(&data->DisplaySize, sizeof data->DisplaySize);
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    mix(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    mix(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      mix(&cmd.ClipRect, sizeof cmd.ClipRect);
      mix(&cmd.TextureId, sizeof cmd.TextureId);
      mix(&cmd.ElemCount, sizeof cmd.ElemCount);
    }
  }
  return hash;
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
  // Finding, reading and rasterising the fonts takes about as long as opening the window and its
  // drawing context, so both happen at once. The thread is joined before the toolkit's context
  // exists (the atlas allocates through the toolkit, which counts into its context), or on the
  // way out when the window cannot open.
  // The glyphs are rasterised for the display's scale, which the window system knows once it is
  // up; finding and reading the files does not wait for it.
  UiSession session;
  ImFontAtlas atlas;  // outlives the toolkit context, which only borrows it
  std::promise<float> scale_known;
  std::jthread fonts_ready([&session, &atlas, scale = scale_known.get_future()]() mutable {
    prepare_fonts(session.fonts, atlas, [&scale] { return scale.get(); });
  });

  if (!glfwInit()) {
    scale_known.set_value(1);
    return window_system_error("the window system is unavailable");
  }
  const float fonts_scale = primary_monitor_scale();
  scale_known.set_value(fonts_scale);

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, "Kestrow");
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "kestrow");
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(kInitialWidth, kInitialHeight, "Kestrow", nullptr, nullptr);
  if (window == nullptr) {
    std::string reason = window_system_error("the window could not be created");
    glfwTerminate();
    return reason;
  }
  const float scale = window_scale(window);
  set_size_limits(window, scale);
  set_window_icon(window);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  fonts_ready.join();
  // A window that opened on another display than the primary one has that display's scale.
  if (scale != fonts_scale) session.fonts.build(atlas, scale);
  session.scale = scale;

  IMGUI_CHECKVERSION();
  ImGui::CreateContext(&atlas);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing of the window's layout is saved
  io.LogFilename = nullptr;
  install_session(session);
  session.premultiplied_blend = premultiplied_blend;
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 150");
  FontTexture::create_renderer_objects(atlas);
  ui->attach();

  // Visibility is tracked here rather than asked of the X server each frame: every question is a
  // round trip, which is most of what an idle frame would cost.
  WindowFlags flags{options.visible, false, false, false, scale};
  HostWindow main_window(window, flags, *ui);
  // The jobs (the update check, the first scan pass, the account) start once the first frame is
  // out, so that they do not compete with it for the processor; what start-up sends them waits
  // in their queues until then.
  std::optional<JobQueues> jobs_waiting;
  bool quit_requested = false;  // the tray's "Quit", whose handler runs on this thread
  App app =
      start_app(session, ui, make_gl_texture,
                HostServices{[&main_window]() -> MainWindow* { return &main_window; }, create_tray,
                             [&quit_requested] { quit_requested = true; }},
                [&jobs_waiting](App&, JobQueues queues) { jobs_waiting = std::move(queues); });
  FontTexture font_texture;
  font_texture.upload(atlas);
  // What start-up allocated only for a while (the rasterised glyphs before their upload, the
  // copies of the images, the settings' and the cache's text) goes back before the first frame.
  platform::return_free_memory();

#ifdef KESTROW_TEST_HOOKS
  TestHooks hooks;
  session.probe = hooks.probe();
#endif
  ui->set_hidden(!options.visible);
  glfwSetWindowUserPointer(window, &flags);
  glfwSetWindowIconifyCallback(window, [](GLFWwindow* w, int iconified) {
    static_cast<WindowFlags*>(glfwGetWindowUserPointer(w))->iconified = iconified != 0;
  });
  redraw_on_refresh(window);
  // Moved to a display of another scale (the window system resizes it to match).
  glfwSetWindowContentScaleCallback(window, [](GLFWwindow* w, float x, float) {
    static_cast<WindowFlags*>(glfwGetWindowUserPointer(w))->scale = display_scale(x);
  });
  flags.scale = window_scale(window);

  // The display size is known from here on; while the window is hidden it keeps its last value.
  int window_width = 0, window_height = 0;
  glfwGetWindowSize(window, &window_width, &window_height);
  io.DisplaySize = ImVec2(static_cast<float>(window_width), static_cast<float>(window_height));

  int settle_frames = kSettleFrames;
  std::uint64_t shown_frame = 0;  // the digest of the frame on screen
  bool first_pass = true;
  for (;;) {
    // From the second pass of the loop on, the first frame is on screen; a window that starts
    // hidden draws nothing first, so its jobs start at once.
    if (jobs_waiting && (!first_pass || !flags.shown)) {
      start_background_jobs(app, std::move(*jobs_waiting));
      jobs_waiting.reset();
    }
    first_pass = false;
    const bool visible = flags.shown && !flags.iconified;
    double wait = kIdleFrameSeconds;
    if (visible && settle_frames > 0) {
      wait = 0;
    } else if (visible && session.animating) {
      wait = kAnimationFrameSeconds;
    }
    const auto before = std::chrono::steady_clock::now();
    if (!flags.shown) {
      ui->wait_while_hidden(std::chrono::duration<double>(wait));
      // On Windows a second start shows this window by its handle from its own process; that
      // arrives as window messages, which a hidden window must handle too, and the window is
      // then visible without having been shown from here.
      glfwPollEvents();
      if (glfwGetWindowAttrib(window, GLFW_VISIBLE) == GLFW_TRUE) {
        ui->set_hidden(false);
        flags.shown = true;
        flags.revealed = true;
      }
    } else if (wait > 0) {
      glfwWaitEventsTimeout(wait);
    } else {
      glfwPollEvents();
    }
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::duration<double> waited = now - before;
    const bool woken = wait > 0 && waited.count() < wait * 0.95;  // by input or a repaint request
    if (woken) {
      settle_frames = kSettleFrames;
    } else if (settle_frames > 0) {
      --settle_frames;
    }

    // Clicks on the tray icon, a second start and a request to quit come in here, between
    // frames. A request to quit (an installer took over) ends the program as the tray's "Quit"
    // does.
    if (app.tray) app.tray->run_handlers();
    if (quit_requested || ui->take_quit_request()) break;
    if (ui->take_reveal_request()) reveal_window(*app.window, *ui);
    if (flags.revealed) {
      flags.revealed = false;
      settle_frames = kSettleFrames;
      shown_frame = 0;
    }
    const bool drawing = flags.shown && !flags.iconified;
    if (drawing && flags.damaged) {
      flags.damaged = false;
      shown_frame = 0;
    }

    // Another scale restyles everything and rasterises the glyphs anew for it.
    if (flags.scale != session.scale) {
      session.scale = flags.scale;
      apply_style(ImGui::GetStyle(), session.scale);
      set_size_limits(window, session.scale);
      session.fonts.build(atlas, session.scale);
      font_texture.upload(atlas);
      platform::return_free_memory();
      shown_frame = 0;
      settle_frames = kSettleFrames;
    }
    // New glyphs join the atlas between frames, never during one.
    if (session.fonts.needs_rebuild()) {
      session.fonts.build(atlas, session.scale);
      font_texture.upload(atlas);
      platform::return_free_memory();
      shown_frame = 0;
    }

    const bool close_requested = glfwWindowShouldClose(window);
    FrameOutcome outcome;
    if (drawing) {
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplGlfw_NewFrame();
      ImGui::NewFrame();
      session.animating = false;
      outcome = frame_update(app, FrameInput{close_requested, false});
      ImGui::Render();
    } else {
      // Hidden: the frame update's state logic runs, without a toolkit frame to draw into.
      outcome = frame_update(app, FrameInput{close_requested, true});
    }
#ifdef KESTROW_TEST_HOOKS
    hooks.after_update();
#endif

    if (outcome.window == WindowRequest::Close) break;
    if (close_requested) glfwSetWindowShouldClose(window, GLFW_FALSE);
    if (outcome.window == WindowRequest::Hide) {
      glfwHideWindow(window);
      ui->set_hidden(true);
      flags.shown = false;
      continue;
    }
    if (!drawing) continue;

    // A frame that looks exactly like the one on screen is not drawn again, unless the window
    // system asked (an exposed or resized window wakes the loop) or the layout is settling.
    ImDrawData* draw_data = ImGui::GetDrawData();
    const std::uint64_t digest = frame_digest(draw_data);
    bool must_draw = false;
#ifdef KESTROW_TEST_HOOKS
    must_draw = hooks.wants_frame();
#endif
    if (!woken && settle_frames == 0 && digest == shown_frame && !must_draw) continue;
    shown_frame = digest;

    const int width = static_cast<int>(draw_data->DisplaySize.x * draw_data->FramebufferScale.x);
    const int height = static_cast<int>(draw_data->DisplaySize.y * draw_data->FramebufferScale.y);
    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(draw_data);
#ifdef KESTROW_TEST_HOOKS
    // Read back before the swap, while the back buffer still holds the frame.
    hooks.after_frame(width, height);
#endif
    glfwSwapBuffers(window);
  }

  // Every way out ends here. The window goes from the screen at once; the jobs stop before the
  // window they repaint goes; what would not finish in time is left behind with the process.
  glfwHideWindow(window);
  if (!shut_down(app, system_time_source())) {
    log_event(LogLevel::Error, "Kestrow exited before all its work had finished");
    stop_installed_log();
    leave_now(0);
  }
  ui->detach();
  font_texture.release();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
