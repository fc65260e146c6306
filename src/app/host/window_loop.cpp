#include "app/host/window_loop.h"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <chrono>

#include "app/style.h"
#include "app/tray_commands.h"
#include "platform/process.h"
#include "tray/main_window.h"
#include "tray/tray_icon.h"

namespace {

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

// The glyphs anew for the session's scale, into the texture; between frames, never during one.
void rebuild_fonts(WindowLoop& loop) {
  loop.session.fonts.build(loop.atlas, loop.session.scale * loop.session.text_scale);
  loop.stack.font_texture().upload(loop.atlas);
  platform::return_free_memory();
  loop.shown_frame = 0;
}

}  // namespace

void wait_for_next_frame(WindowLoop& loop) {
  WindowFlags& flags = loop.stack.flags();
  const FrameWait wait = wait_before_next_frame(
      {flags.shown, flags.iconified, loop.session.animating, loop.settle_frames});
  const auto before = std::chrono::steady_clock::now();
  bool repaint_requested = false;
  switch (wait.on) {
    case WaitOn::RepaintRequest:
      repaint_requested = loop.ui.wait_while_hidden(wait.timeout);
      // On Windows a second start shows this window by its handle from its own process; that
      // arrives as window messages, which a hidden window must handle too, and the window is
      // then visible without having been shown from here.
      glfwPollEvents();
      if (glfwGetWindowAttrib(loop.stack.window(), GLFW_VISIBLE) == GLFW_TRUE) {
        loop.stack.note_shown_again();
      }
      break;
    case WaitOn::WindowSystem:
      glfwWaitEventsTimeout(wait.timeout.count());
      break;
    case WaitOn::Nothing:
      glfwPollEvents();
      break;
  }
  const AfterWait after = after_wait(
      wait, {std::chrono::steady_clock::now() - before, repaint_requested}, loop.settle_frames);
  loop.woken = after.woken;
  loop.settle_frames = after.settle_frames;
}

bool between_frames(WindowLoop& loop) {
  WindowFlags& flags = loop.stack.flags();
  if (loop.app.tray) {
    loop.app.tray->run_handlers();
    for (int command : loop.app.tray->take_commands())
      run_tray_command(loop.app, command);
  }
  // The tray's "Quit" and an installer that took over both ask the UI context to quit.
  if (loop.ui.take_quit_request()) return false;
  if (loop.ui.take_reveal_request()) reveal_window(*loop.app.window, loop.ui);
  if (flags.revealed) {
    flags.revealed = false;
    loop.settle_frames = kSettleFrames;
    loop.shown_frame = 0;
  }
  loop.drawing = flags.shown && !flags.iconified;
  loop.stack.set_in_front(loop.drawing && flags.focused);
  if (loop.drawing && flags.damaged) {
    flags.damaged = false;
    loop.shown_frame = 0;
  }

  // The keys go to the frame that follows; a hidden window's keys go nowhere.
  if (loop.drawing) {
    std::vector<KeyPress>& pending = loop.session.keyboard.pending;
    pending.insert(pending.end(), flags.keys.begin(), flags.keys.end());
  }
  flags.keys.clear();

  // High contrast or another text size from the system, another display scale: everything is
  // restyled, and for another size the glyphs are rasterised anew.
  const platform::SystemLook look =
      loop.look != nullptr ? loop.look->current() : platform::SystemLook{};
  const bool new_size =
      flags.scale != loop.session.scale || look.text_scale != loop.session.text_scale;
  const bool new_palette = look.high_contrast != (loop.session.palette == &kHighContrastPalette);
  if (new_size || new_palette) {
    follow_system_look(loop.session, look);
    loop.session.scale = flags.scale;
    apply_style(ImGui::GetStyle(), loop.session.scale);
    loop.stack.set_size_limits(loop.session.scale, loop.session.text_scale);
    if (new_size) rebuild_fonts(loop);
    loop.settle_frames = kSettleFrames;
    loop.shown_frame = 0;
  }
  // New glyphs join the atlas between frames, never during one.
  if (loop.session.fonts.needs_rebuild()) rebuild_fonts(loop);
  return true;
}

FrameOutcome update_frame(WindowLoop& loop) {
  GLFWwindow* window = loop.stack.window();
  const bool close_requested = glfwWindowShouldClose(window);
  FrameOutcome outcome;
  if (loop.drawing) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    loop.session.animating = false;
    outcome = frame_update(loop.app, FrameInput{close_requested, false});
    ImGui::Render();
  } else {
    // Hidden: the frame update's state logic runs, without a toolkit frame to draw into.
    outcome = frame_update(loop.app, FrameInput{close_requested, true});
  }
  if (loop.observer != nullptr) loop.observer->after_update();
  // The frame update has answered the close button; the window stays unless it said otherwise.
  if (close_requested) glfwSetWindowShouldClose(window, GLFW_FALSE);
  return outcome;
}

void draw_if_changed(WindowLoop& loop) {
  if (!loop.drawing) return;
  // A frame that looks exactly like the one on screen is not drawn again, unless the window
  // system asked (an exposed or resized window wakes the loop) or the layout is settling.
  ImDrawData* draw_data = ImGui::GetDrawData();
  const std::uint64_t digest = frame_digest(draw_data);
  const bool asked = loop.observer != nullptr && loop.observer->wants_frame();
  if (!loop.woken && loop.settle_frames == 0 && digest == loop.shown_frame && !asked) return;
  loop.shown_frame = digest;

  const int width = static_cast<int>(draw_data->DisplaySize.x * draw_data->FramebufferScale.x);
  const int height = static_cast<int>(draw_data->DisplaySize.y * draw_data->FramebufferScale.y);
  glViewport(0, 0, width, height);
  glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(draw_data);
  // Read back before the swap, while the back buffer still holds the frame.
  if (loop.observer != nullptr) loop.observer->after_frame(width, height);
  glfwSwapBuffers(loop.stack.window());
}
