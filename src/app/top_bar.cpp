/*
 * Draws the top bar panel. It fills the whole window with a vertical gradient, then lays out one
 * row: the logo lockup on the left, and from the right the settings gear, the account's link and,
 * if needed, an unverified-email warning. Last comes an accent line along the bottom edge.
 * Clicking the gear toggles app.settings_open.
 */
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "api/account.h"
#include "app/screens.h"
#include "app/widgets.h"

void show_top_bar(AppState& state, App& app) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImRect bar = window->Rect();  // the whole panel, margins included
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The clip rectangle is replaced rather than intersected (false), so the fill reaches the
  // panel's margins as well as its content area.
  draw->PushClipRect(bar.Min, bar.Max, false);
  // The two top corners take bar_top and the two bottom corners bar_bottom, giving a top-to-bottom
  // gradient.
  draw->AddRectFilledMultiColor(bar.Min, bar.Max, to_u32(colours().bar_top),
                                to_u32(colours().bar_top), to_u32(colours().bar_bottom),
                                to_u32(colours().bar_bottom));
  draw->PopClipRect();

  constexpr float kLockupHeight = 26;
  ButtonSpec gear =
      ui::frameless_button("\u2699", text_style::coloured(colours().text, text_style::sized(19)));
  gear.hover_text = "Settings";
  {
    // As high as its tallest item, so that everything in it is centred on one line.
    const float lockup = ui::pixels(kLockupHeight);
    // Taller of the 26-point lockup and the gear button, so neither is cut and both are centred.
    ui::Row row(std::max(lockup, ui::button_size(gear).y));
    row.next(ImVec2(0, lockup));
    ui::logo_lockup(app.logo, app.wordmark, kLockupHeight);

    // Right-hand items stack leftwards in call order: the gear at the edge, the account link left
    // of it, then the warning left of the link.
    row.next_from_right(ui::button_size(gear));
    if (ui::add_button(gear)) app.settings_open = !app.settings_open;

    if (state.account) {
      const AccountFacts account = account_facts(*state.account);
      const std::string link = "@" + account.username;
      row.next_from_right(ui::text_size(link));
      ui::hyperlink(link, account.profile_url);
      if (account.email_unverified) {
        constexpr const char* kWarning = "Verify your email to sync";
        row.next_from_right(ui::text_size(kWarning));
        ui::amber_label(kWarning);
      }
    }
  }

  // The accent line along the bottom edge lies over everything else.
  ImDrawList* foreground = ImGui::GetWindowDrawList();
  foreground->PushClipRect(bar.Min, bar.Max, false);
  // A strip stroke(3) whole pixels high, flush with the bottom of the full panel rectangle.
  foreground->AddRectFilled(ImVec2(bar.Min.x, bar.Max.y - ui::stroke(3)), bar.Max,
                            to_u32(colours().accent));
  foreground->PopClipRect();
}
