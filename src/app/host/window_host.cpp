#include "app/host/window_host.h"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
// The names of OpenGL after 1.1 (Windows' gl.h stops at 1.1; the calls used are all 1.1).
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdint>
#include <future>
#include <optional>
#include <thread>

#include "app/host/loop_observer.h"
#include "app/host/window_loop.h"
#include "app/host/window_stack.h"
#include "app/images.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "app/style.h"
#include "app/ui_session.h"
#include "log/log.h"
#include "platform/process.h"
#include "platform/system_look.h"

namespace {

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

  // 1. Set-up: the window system, the window, and the toolkit once the fonts are ready. Whatever
  // of it is up goes again when `stack` does, after the program.
  WindowStack stack(*ui);
  if (auto failed = stack.start_window_system()) {
    scale_known.set_value(1);
    return *failed;
  }
  // The system's high contrast and text size, read while the window opens and followed after.
  // Its watcher makes a window of its own on its own thread, so it starts only once the window
  // system is up on this one: Wine deadlocks when two threads make a program's first windows at
  // the same time.
  const std::unique_ptr<platform::SystemLookWatcher> system_look =
      platform::watch_system_look([ui] { ui->request_repaint(); });
  const float fonts_scale = stack.primary_display_scale();
  follow_system_look(session, system_look->current());
  scale_known.set_value(fonts_scale * session.text_scale);
  if (auto failed = stack.open_window(options.visible, session.text_scale)) return *failed;
  fonts_ready.join();
  // A window that opened on another display than the primary one has that display's scale.
  const float scale = stack.flags().scale;
  if (scale != fonts_scale) session.fonts.build(atlas, scale * session.text_scale);
  session.scale = scale;
  stack.start_toolkit(atlas, session);

  // 2. The program. The jobs (the update check, the first scan pass, the account) start once the
  // first frame is out, so that they do not compete with it for the processor; what start-up
  // sends them waits in their queues until then.
  HostWindow main_window(stack, *ui);
  std::optional<JobQueues> jobs_waiting;
  App app =
      start_app(session, ui, make_gl_texture,
                HostServices{[&main_window]() -> MainWindow* { return &main_window; }, create_tray,
                             [ui] { ui->request_quit(); }, [&stack] { return stack.in_front(); }},
                [&jobs_waiting](App&, JobQueues queues) { jobs_waiting = std::move(queues); });
  stack.font_texture().upload(atlas);
  // What start-up allocated only for a while (the rasterised glyphs before their upload, the
  // copies of the images, the settings' and the cache's text) goes back before the first frame.
  platform::return_free_memory();
  const std::unique_ptr<LoopObserver> observer = make_loop_observer();
  if (observer) session.probe = observer->probe();
  stack.follow_window_events();

  // 3. The loop: frames run on input, on repaint requests and at least once a second.
  WindowLoop loop{stack, *ui, session, atlas, app, observer.get()};
  loop.look = system_look.get();
  for (bool first_pass = true;; first_pass = false) {
    // From the second pass on, the first frame is on screen; a window that starts hidden draws
    // nothing first, so its jobs start at once.
    if (jobs_waiting && (!first_pass || !stack.flags().shown)) {
      start_background_jobs(app, std::move(*jobs_waiting));
      jobs_waiting.reset();
    }
    wait_for_next_frame(loop);
    if (!between_frames(loop)) break;
    const FrameOutcome outcome = update_frame(loop);
    if (outcome.window == WindowRequest::Close) break;
    if (outcome.window == WindowRequest::Hide) {
      stack.hide_in_tray();
      continue;
    }
    draw_if_changed(loop);
  }

  // 4. Clean-up. Every way out ends here. The window goes from the screen at once; the jobs stop
  // before the window they repaint goes; what would not finish in time is left behind with the
  // process. The program goes next, then the stack takes down the toolkit and the window.
  glfwHideWindow(stack.window());
  if (!shut_down(app, system_time_source())) {
    log_event(LogLevel::Error, "Kestrow exited before all its work had finished");
    stop_installed_log();
    leave_now(0);
  }
  return 0;
}
