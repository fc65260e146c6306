/*
 * Draws the careers table with Dear ImGui. career_rows flattens the careers into RowRefs: the
 * latest save of each career, plus all its saves when the career is expanded. show_career_rows
 * then uses ImGuiListClipper to draw only the visible ones through draw_row. Each row is split by
 * column_spans into clipped cells, and clicks are not acted on here but gathered into the
 * RowActions returned to the caller. The clipper places rows by career_row_pitch, so draw_row has
 * to advance the layout by exactly that pitch.
 */
#include "app/career_rows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "app/career_format.h"
#include "app/keyboard.h"
#include "app/ui_session.h"
#include "app/widgets.h"

namespace {

constexpr float kCopyIndent = 18;
const ImVec2 kSwatch{10, 14};
constexpr float kSwatchRounding = 2;
constexpr float kRowRounding = 4;

// The empty check skips the set lookup in the common case; a career without a key is never
// expanded.
bool is_expanded(const Career& career, const App& app) {
  return career.key != nullptr && !app.expanded_careers.empty() &&
         app.expanded_careers.contains(*career.key);
}

// Example: 3 copies expanded gives "− 3 older copies", and 1 copy collapsed gives "+ 1 older
// copy".
std::string older_copies_text(std::size_t copies, bool expanded) {
  std::string text = expanded ? "\u2212 " : "+ ";
  text += std::to_string(copies);
  text += copies == 1 ? " older copy" : " older copies";
  return text;
}

// Everything one row needs beyond its save.
struct RowContext {
  const AppState& state;
  const App& app;
  const Career& career;
  std::size_t index;  // 0: the latest save
  SyncStatus status;
  bool can_sync;
  std::uint64_t now;
};

void club_cell(const RowContext& row, const SaveFile& save, const nlohmann::json* summary,
               ui::Row& cell, RowActions& actions) {
  // Older copies are indented, so they read as belonging under the latest save above them.
  if (row.index > 0) cell.skip(ui::text_pixels(kCopyIndent));
  const ImVec2 swatch = ui::text_pixels(kSwatch);
  cell.next(swatch);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The Dummy takes the swatch's place in the layout, and the fill is then drawn over that
  // rectangle.
  ImGui::Dummy(swatch);
  ui::fill(at, ImVec2(at.x + swatch.x, at.y + swatch.y), club_colour(summary), kSwatchRounding,
           "swatch");

  const std::string club = club_text(summary, save, row.state.summarize_pending);
  TextStyle style;
  // Only the latest save's club is strong, unless it has no manager; older copies are always weak.
  if (row.index == 0 && club != "No manager") {
    style.strong = true;
  } else {
    style.weak = true;
  }
  const std::size_t copies = row.career.saves.size() - 1;
  std::optional<ButtonSpec> toggle;
  // The toggle appears only on the latest save's row, and only when the career has at least one
  // older copy.
  if (row.index == 0 && copies >= 1) {
    toggle = ui::frameless_button(older_copies_text(copies, is_expanded(row.career, row.app)),
                                  text_style::coloured(colours().weak_text, text_style::small()));
  }
  // The club name gives way to the toggle, which must stay whole.
  const float toggle_width =
      toggle ? ui::button_size(*toggle).x + ImGui::GetStyle().ItemSpacing.x : 0;
  // Example: with 200 px of room and a 90 px toggle (including spacing), a long club name is cut
  // to 110 px.
  const float width = std::min(ui::text_size(club, style).x, cell.room() - toggle_width);
  cell.next(ImVec2(width, ui::text_size(club, style).y));
  // The width is kept at 1 or more so the label never gets a zero or negative width once the room
  // is used up.
  ui::truncated_label(club, std::max(1.f, width), style);
  if (toggle) {
    cell.next(ui::button_size(*toggle));
    // A click on a career without a key is ignored.
    if (ui::add_button(*toggle) && row.career.key != nullptr) actions.toggle = *row.career.key;
  }
}

// A label cut to what is left of its cell.
void cell_label(ui::Row& cell, const std::string& text, const TextStyle& style = {}) {
  const ImVec2 size = ui::text_size(text, style);
  const float width = std::min(size.x, cell.room());
  cell.next(ImVec2(width, size.y));
  ui::truncated_label(text, std::max(1.f, width), style);
}

void status_cell(const RowContext& row, const SaveFile& save, bool has_summary, bool hovered,
                 ui::Row& cell, RowActions& actions) {
  // Syncing and Synced return early, with no button and no error mark; the other two statuses go
  // on to the button and the error check.
  switch (row.status) {
    case SyncStatus::Syncing:
      cell.next(ImVec2(ImGui::GetFrameHeight(), ImGui::GetFrameHeight()));
      ui::spinner();
      cell_label(cell, "Syncing");
      return;
    case SyncStatus::Synced:
      cell_label(cell, "\u2714 Synced", text_style::coloured(colours().ok_green));
      return;
    case SyncStatus::NotSynced:
    case SyncStatus::Changed:
      break;
  }
  const bool changed = row.status == SyncStatus::Changed;
  if (save.online_only) {
    // Not a failure: the save waits until the system keeps it on this computer again.
    cell_label(cell, kOnlineOnlyText, text_style::coloured(colours().weak_text));
  } else {
    // The button shows under the pointer, or while it has the keyboard focus; without either the
    // status stands in its place and the keyboard reaches the button there.
    const ButtonSpec button = ui::plain_button(changed ? "Sync changes" : "Sync");
    // The button needs both the caller's permission and a cached summary for this save.
    const bool can_sync = row.can_sync && has_summary;
    KeyboardFocus& keys = session().keyboard;
    const ImGuiID id = ui::button_id(button);
    if (can_sync && (hovered || keyboard::has_focus(keys, id))) {
      cell.next(ui::button_size(button));
      if (ui::add_button(button)) actions.sync = save.path;
    } else {
      if (changed) {
        cell_label(cell, "\u25CF Changed", text_style::coloured(colours().warn_amber));
      } else {
        cell_label(cell, "\u25CB Not synced", text_style::coloured(colours().weak_text));
      }
      if (can_sync) ui::keyboard_stop(id);
    }
  }
  // The cached error for this path is shown after the status as an amber mark, with the error text
  // in its tooltip.
  const FileEntry* entry = row.state.cache.find(save.path_key());
  if (entry != nullptr && entry->error) {
    cell.next(ui::text_size("\u26A0"));
    ui::amber_label("\u26A0");
    ui::tooltip(*entry->error);
  }
}

void draw_row(const RowContext& row, const SaveFile& save, bool even, RowActions& actions) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float height = ui::text_pixels(kCareerRowHeight);
  const ImVec2 max(min.x + ImGui::GetContentRegionAvail().x, min.y + height);
  // Still hovered while one of its buttons is held down, so that the button stays for its click.
  const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                       ImGui::IsMouseHoveringRect(min, max);
  if (hovered) {
    ui::fill(min, max, colours().row_hover_bg, kRowRounding, "row");
  } else if (even) {
    ui::fill(min, max, colours().card_bg, kRowRounding, "row");
  }

  const CareerInputs inputs = career_inputs(row.state);
  const auto cached = cached_summary(inputs, save);
  const nlohmann::json* summary = cached ? cached->summary : nullptr;
  // text_pixels(1) is the number of pixels per point, used to turn the column widths into pixels.
  const ColumnSpans spans = column_spans(min.x, max.x, ui::text_pixels(1));
  // Two ID levels, the row index and the path text, give the same-labelled buttons in different
  // rows distinct IDs; both are popped after the loop.
  ImGui::PushID(static_cast<int>(row.index));
  // The path's text, the same on every system (a Windows path is wide characters).
  const std::string& id = save.path_key().text;
  ImGui::PushID(id.data(), id.data() + id.size());
  for (std::size_t column = 0; column < spans.size(); ++column) {
    const auto [left, right] = spans[column];
    // Each column is clipped, so an overflowing cell cannot draw into its neighbour.
    ImGui::PushClipRect(ImVec2(left, min.y), ImVec2(right, max.y), true);
    {
      ui::Row cell(ImVec2(left, min.y), right, height);
      switch (column) {
        case 0:
          club_cell(row, save, summary, cell, actions);
          break;
        case 1:
          cell_label(cell, format_ingame_date(summary));
          break;
        case 2:
          cell_label(cell, format_version(summary));
          break;
        case 3:
          cell_label(cell, format_played(summary));
          break;
        case 4:
          cell_label(cell, save.name);
          // IsItemHovered refers to the name label just drawn, so the tooltip shows only over the
          // name.
          if (ImGui::IsItemHovered()) ui::tooltip(format_size_tooltip(save));
          break;
        case 5:
          cell_label(cell, format_age(row.now, save.mtime),
                     text_style::coloured(colours().weak_text));
          break;
        default:
          // The last, unheaded column holds the sync status.
          status_cell(row, save, cached.has_value(), hovered, cell, actions);
      }
    }
    ImGui::PopClipRect();
  }
  ImGui::PopID();
  ImGui::PopID();
  // The row takes its whole height in the layout, whatever its cells hold.
  ImGui::SetCursorScreenPos(min);
  // Because the cursor is set back to the row's top, this Dummy makes each row advance by its
  // height plus item spacing, which is career_row_pitch.
  ImGui::Dummy(ImVec2(max.x - min.x, height));
}

}  // namespace

float career_row_pitch() {
  return ui::text_pixels(kCareerRowHeight) + ImGui::GetStyle().ItemSpacing.y;
}

std::vector<RowRef> career_rows(const CareersWithStatus& careers, const App& app) {
  std::vector<RowRef> rows;
  rows.reserve(careers.careers.size());
  const bool any_expanded = !app.expanded_careers.empty();
  for (std::uint32_t c = 0; c < careers.careers.size(); ++c) {
    const Career& career = careers.careers[c];
    // The per-career lookup runs only when at least one career is expanded; otherwise each career
    // gives one row.
    const std::uint32_t shown = any_expanded && is_expanded(career, app)
                                    ? static_cast<std::uint32_t>(career.saves.size())
                                    : 1;
    for (std::uint32_t s = 0; s < shown; ++s)
      rows.push_back({c, s});
  }
  return rows;
}

RowActions show_career_rows(const AppState& state, const App& app, const CareersWithStatus& careers,
                            const std::vector<RowRef>& rows, bool can_sync) {
  RowActions actions;
  // Read once per frame, so every row's age is measured from the same moment.
  const std::uint64_t now = app.services.time.wall_seconds();
  // Only the rows in view are drawn; the others only take their height.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(rows.size()), career_row_pitch());
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const RowRef ref = rows[static_cast<std::size_t>(i)];
      const Career& career = careers.careers[ref.career];
      // statuses must be indexed like careers and their saves, since both are looked up with the
      // same RowRef.
      const RowContext row{state,    app, career, ref.save, careers.statuses[ref.career][ref.save],
                           can_sync, now};
      // The zebra fill runs across the older copies too: every drawn row flips it.
      draw_row(row, *career.saves[ref.save], i % 2 == 0, actions);
    }
  }
  clipper.End();
  return actions;
}
