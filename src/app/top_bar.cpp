#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "app/screens.h"
#include "app/widgets.h"

namespace {

std::string string_member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only the boolean false counts: a missing member or any other value is no warning.
bool email_unverified(const nlohmann::json& account) {
  if (!account.is_object()) return false;
  const auto it = account.find("email_verified");
  return it != account.end() && it->is_boolean() && !it->get<bool>();
}

}  // namespace

void show_top_bar(AppState& state, App& app) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImRect bar = window->Rect();  // the whole panel, margins included
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PushClipRect(bar.Min, bar.Max, false);
  draw->AddRectFilledMultiColor(bar.Min, bar.Max, to_u32(palette::bar_top),
                                to_u32(palette::bar_top), to_u32(palette::bar_bottom),
                                to_u32(palette::bar_bottom));
  draw->PopClipRect();

  constexpr float kLockupHeight = 26;
  ButtonSpec gear =
      ui::frameless_button("\u2699", text_style::coloured(palette::text, text_style::sized(19)));
  gear.hover_text = "Settings";
  {
    // As high as its tallest item, so that everything in it is centred on one line.
    ui::Row row(std::max(kLockupHeight, ui::button_size(gear).y));
    row.next(ImVec2(0, kLockupHeight));
    ui::logo_lockup(app.logo, app.wordmark, kLockupHeight);

    row.next_from_right(ui::button_size(gear));
    if (ui::add_button(gear)) app.settings_open = !app.settings_open;

    if (state.account) {
      const nlohmann::json& account = *state.account;
      std::string link = "@";
      link += string_member(account, "username");
      row.next_from_right(ui::text_size(link));
      ui::hyperlink(link, string_member(account, "profile_url"));
      if (email_unverified(account)) {
        constexpr const char* kWarning = "Verify your email to sync";
        row.next_from_right(ui::text_size(kWarning));
        ui::amber_label(kWarning);
      }
    }
  }

  // The accent line along the bottom edge lies over everything else.
  ImDrawList* foreground = ImGui::GetWindowDrawList();
  foreground->PushClipRect(bar.Min, bar.Max, false);
  foreground->AddRectFilled(ImVec2(bar.Min.x, bar.Max.y - 3), bar.Max, to_u32(palette::accent));
  foreground->PopClipRect();
}
