// The home screen: the status line with "Sync all", then the careers table, or the sign-in
// screen while no account is known.

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "app/career_format.h"
#include "app/career_rows.h"
#include "app/request_sync.h"
#include "app/screens.h"
#include "app/tray_commands.h"
#include "app/widgets.h"
#include "state/careers.h"
#include "tray/tray_status.h"

namespace {

constexpr float kStatusLineHeight = 30;
constexpr float kHeadingHeight = 22;
constexpr const char* kSyncAllHint =
    "The latest save of every career. Older copies (Save As, backups) only when you click them.";

// Returns true when "Sync all" was clicked.
bool status_line(AppState& state, App& app, const CareersWithStatus& careers,
                 const StatusReading& status, bool can_sync) {
  const std::size_t to_sync = careers.to_sync.size();
  ui::Row row(ui::text_pixels(kStatusLineHeight));
  const ButtonSpec sync_all = [&] {
    ButtonSpec button = ui::accent_button("Sync all (" + std::to_string(to_sync) + ")");
    button.hover_text = kSyncAllHint;
    return button;
  }();
  // The right-hand button is placed first, so that the sync message knows the room it has.
  row.next_from_right(ui::button_size(sync_all));
  const bool sync_all_clicked = ui::add_button(sync_all, can_sync && to_sync > 0);

  const auto label = [&](const std::string& text, const TextStyle& style) {
    const ImVec2 size = ui::text_size(text, style);
    const float width = std::min(size.x, row.room());
    row.next(ImVec2(width, size.y));
    ui::truncated_label(text, std::max(1.f, width), style);
  };
  switch (status.line) {
    case StatusLine::NoSavesFolder:
    case StatusLine::ToSync:
      label(status.line_text, text_style::strong());
      break;
    case StatusLine::Paused: {
      label(status.line_text, text_style::strong());
      label("\u00B7", text_style::weak());
      const ButtonSpec resume =
          ui::frameless_button("Resume", text_style::coloured(colours().accent));
      row.next(ui::button_size(resume));
      if (ui::add_button(resume)) set_pause(app, state, std::nullopt);
      break;
    }
    case StatusLine::CouldNotRead:
      // All is not well just because no career is left to sync.
      label(status.line_text, text_style::strong(text_style::coloured(colours().warn_amber)));
      if (status.first_error != nullptr) ui::tooltip(*status.first_error);
      break;
    case StatusLine::AllSynced:
      label(status.line_text, text_style::strong(text_style::coloured(colours().ok_green)));
      break;
  }
  label("\u00B7", text_style::weak());

  ButtonSpec auto_sync =
      state.config.auto_sync
          ? ui::frameless_button("Auto-sync on", text_style::coloured(colours().ok_green))
          : ui::frameless_button("Auto-sync off", text_style::coloured(colours().weak_text));
  auto_sync.hover_text = "Change in Settings";
  row.next(ui::button_size(auto_sync));
  if (ui::add_button(auto_sync)) app.settings_open = true;

  if (status.busy) {
    const float h = ImGui::GetFrameHeight();
    row.next(ImVec2(h, h));
    ui::spinner();
  }
  if (!state.sync_message.empty()) {
    label("\u00B7", text_style::weak());
    label(state.sync_message, text_style::weak());
  }
  return sync_all_clicked;
}

void empty_state(AppState& state, App& app) {
  ui::space(20);
  if (!state.folders.empty() || state.config.games_dir) {
    ui::label("Looking for .fm saves\u2026");
  } else if (ui::add_button(ui::plain_button("Pick your Football Manager games folder"))) {
    app.settings_open = true;
  }
}

// The table's heading strip; `scrollbar` narrows it by the width the rows' scroll bar takes, so
// that headings stand over their columns.
void heading(bool scrollbar) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float height = ui::text_pixels(kHeadingHeight);
  const ImVec2 max(min.x + ImGui::GetContentRegionAvail().x, min.y + height);
  const float right = max.x - (scrollbar ? ImGui::GetStyle().ScrollbarSize : 0);
  const ColumnSpans spans = column_spans(min.x, right, ui::text_pixels(1));
  const TextStyle style = text_style::coloured(colours().weak_text, text_style::small());
  for (std::size_t column = 0; column < spans.size(); ++column) {
    ui::Row cell(ImVec2(spans[column].first, min.y), spans[column].second, height);
    const char* text = kCareerColumns[column].heading;
    cell.next(ui::text_size(text, style));
    ui::label(text, style);
  }
  ImGui::SetCursorScreenPos(min);
  ImGui::Dummy(ImVec2(max.x - min.x, height));
  ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), max, to_u32(colours().line),
                                      ui::stroke(1));
}

std::vector<std::filesystem::path> paths_of(const std::vector<const SaveFile*>& saves) {
  std::vector<std::filesystem::path> paths;
  paths.reserve(saves.size());
  for (const SaveFile* save : saves)
    paths.push_back(save->path);
  return paths;
}

}  // namespace

void show_home(AppState& state, App& app) {
  if (!state.account) {
    ui::space(40);
    show_sign_in(state, app);
    return;
  }
  // One computation serves the status line and the rows.
  const CareersWithStatus careers = careers_with_status(career_inputs(state));
  const bool can_sync =
      state.account && (state.config.sync_personal || state.config.contribute_anonymous);

  // The same reading as the tray's, so that the two never disagree.
  const StatusReading status =
      read_status({state, careers, std::nullopt, nullptr, app.services.time.monotonic(),
                   app.services.time.wall_seconds()});
  if (status_line(state, app, careers, status, can_sync)) {
    request_sync(app, state, paths_of(careers.to_sync));
  }
  ui::space(10);
  if (state.saves.empty()) {
    empty_state(state, app);
    return;
  }

  const std::vector<RowRef> rows = career_rows(careers, app);
  const float rows_height = rows.size() * career_row_pitch() - ImGui::GetStyle().ItemSpacing.y;
  const float room = ImGui::GetContentRegionAvail().y - ui::text_pixels(kHeadingHeight) -
                     ImGui::GetStyle().ItemSpacing.y;
  const bool scrollbar = rows_height > room;
  heading(scrollbar);

  // The list scrolls vertically only: a table wider than the panel is cut off at its edge, not
  // scrolled sideways away from its heading.
  const float inner_width =
      ImGui::GetContentRegionAvail().x - (scrollbar ? ImGui::GetStyle().ScrollbarSize : 0);
  ImGui::SetNextWindowContentSize(ImVec2(inner_width, 0));
  RowActions actions;
  if (ImGui::BeginChild("rows", ImVec2(0, 0), false, ImGuiWindowFlags_None)) {
    actions = show_career_rows(state, app, careers, rows, can_sync);
  }
  ImGui::EndChild();

  if (actions.toggle) {
    if (!app.expanded_careers.erase(*actions.toggle)) app.expanded_careers.insert(*actions.toggle);
  }
  if (actions.sync) request_sync(app, state, {*actions.sync});
}
