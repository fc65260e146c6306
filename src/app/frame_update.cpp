#include "app/frame_update.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <variant>

#include "app/disconnect.h"
#include "app/keyboard.h"
#include "app/request_sync.h"
#include "app/screens.h"
#include "app/style.h"
#include "app/ui_session.h"
#include "app/widgets.h"

namespace {

// The settings window's content is as wide as this whatever it holds (the window adds its margins);
// the consent window follows its content, whose width the consent screen limits itself.
constexpr float kSettingsWidth = 480 + 2 * kModalMargin;

constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing |
    ImGuiWindowFlags_NoScrollWithMouse;

// A panel across the window's width at `top`; `height` 0 makes it as high as its content.
// Returns the height it took.
template <typename Draw>
float panel(const char* id, const PanelFrame& frame, float top, float height, Draw&& draw) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float width = viewport->Size.x;
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x, viewport->Pos.y + top));
  ImGuiWindowFlags flags = kPanelFlags;
  if (height > 0) {
    ImGui::SetNextWindowSize(ImVec2(width, height));
  } else {
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX));
    flags |= ImGuiWindowFlags_AlwaysAutoResize;
  }
  // The toolkit's margins are the same on both sides; the extra bottom margin is added below.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ui::pixels(ImVec2(frame.left, frame.top)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_vec4(colours().*frame.fill));
  ImGui::Begin(id, nullptr, flags);
  draw();
  if (height <= 0 && frame.bottom > frame.top) {
    // The extra margin starts where the content ends, not an item spacing below it.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::SetCursorScreenPos(ImVec2(window->DC.CursorStartPos.x, window->DC.CursorMaxPos.y));
    ImGui::Dummy(ImVec2(0, ui::pixels(frame.bottom - frame.top)));
  }
  const float taken = ImGui::GetWindowHeight();
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  return taken;
}

// A modal window over a dimmed backdrop, drawn above everything drawn before it; `width` 0 makes
// it as wide as its content, any other width fixes it (its height always follows the content).
// Returns true when the backdrop was clicked in this frame.
template <typename Draw>
bool modal(const char* id, bool topmost, float width, Draw&& draw) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const std::string backdrop_id = std::string("##backdrop_") + id;
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_ModalWindowDimBg));
  ImGui::Begin(backdrop_id.c_str(), nullptr, kPanelFlags | ImGuiWindowFlags_NoNav);
  const bool backdrop_clicked = ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);

  ImGui::SetNextWindowPos(
      ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2),
      ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (width > 0) {
    const float pixels = ui::text_pixels(width);  // the content is text
    ImGui::SetNextWindowSizeConstraints(ImVec2(pixels, 0), ImVec2(pixels, FLT_MAX));
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ui::pixels(ImVec2(kModalMargin, kModalMargin)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, ui::pixels(kModalRounding));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, ui::stroke(1));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_vec4(colours().card_bg));
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(window);
  // Keyboard focus belongs to the topmost modal window, also after a click on its backdrop.
  if (topmost && (GImGui->NavWindow == nullptr || GImGui->NavWindow->RootWindow != window)) {
    ImGui::FocusWindow(window);
  }
  if (topmost) keyboard::set_scope(session().keyboard, window->Name);
  draw();
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  return backdrop_clicked;
}

bool escape_pressed(std::string_view window) {
  return !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) &&
         keyboard::take_escape(session().keyboard, window);
}

void apply_consent(App& app, AppState& state, ConsentAnswer answer) {
  if (answer == ConsentAnswer::None) return;
  ConsentRequest request = std::move(app.consent_request);
  app.consent_request = consent::None{};
  if (answer == ConsentAnswer::Decline) return;  // nothing saved; the next request asks again
  state.config.consent_shown = true;
  if (std::holds_alternative<consent::EnableAutoSync>(request)) state.config.auto_sync = true;
  if (auto* sync = std::get_if<consent::SyncSaves>(&request)) send_syncs(app, state, sync->paths);
  app.config_writer.save(state.config);
  app.wake_scan.send(WakeUp{});
}

}  // namespace

FrameOutcome frame_update(App& app, const FrameInput& input) {
  FrameOutcome outcome;
  if (app.window) fill_window_slot(*app.window);
  auto lock = app.state->lock();
  AppState& state = *lock;

  if (input.close_requested) {
    // Hidden without a tray to bring it back from, the window would be out of reach.
    const bool tray = app.tray && app.tray->in_tray();
    outcome.window =
        state.config.close_to_tray && tray ? WindowRequest::Hide : WindowRequest::Close;
  }

  if (state.account && !app.account_seen) app.wake_scan.send(WakeUp{});
  app.account_seen = state.account.has_value();
  finish_token_store(app);
  // A hidden window takes no input, so its windows have nothing to report: drawing them would
  // only cost time while the program sits in the tray.
  if (input.hidden) return outcome;
  keyboard::begin_frame(session().keyboard);

  float top = panel("top", kTopBarFrame, 0, 0, [&] { show_top_bar(state, app); });
  if (state.update) {
    const UpdateInfo update = *state.update;
    top += panel("update", kUpdateFrame, top, 0, [&] { show_update_banner(state, app, update); });
  }
  const float rest = std::max(1.f, ImGui::GetMainViewport()->Size.y - top);
  panel("central", kCentralFrame, top, rest, [&] { show_home(state, app); });

  const bool consent_pending = !std::holds_alternative<consent::None>(app.consent_request);
  if (app.settings_open) {
    SettingsResult result;
    const bool backdrop_clicked = modal("settings", !consent_pending, kSettingsWidth,
                                        [&] { result = show_settings(state, app); });
    // Escape belongs to the topmost window: while the consent question is up it is not ours.
    const bool close_asked = backdrop_clicked || (!consent_pending && escape_pressed("settings"));
    if (result.changed) app.config_writer.save(state.config);
    if (result.disconnect) {
      disconnect(app, state);
      app.settings_open = false;
    } else if (result.done || close_asked) {
      app.settings_open = false;
    }
  }

  if (!std::holds_alternative<consent::None>(app.consent_request)) {
    ConsentAnswer answer = ConsentAnswer::None;
    modal("consent", true, 0, [&] { answer = show_consent(state.config); });
    // Enter that no button took says yes; Escape, as anywhere, says no. No click closes it.
    if (answer == ConsentAnswer::None && keyboard::take_enter(session().keyboard, "consent")) {
      answer = ConsentAnswer::Accept;
    } else if (answer == ConsentAnswer::None && escape_pressed("consent")) {
      answer = ConsentAnswer::Decline;
    }
    apply_consent(app, state, answer);
  }
  return outcome;
}
