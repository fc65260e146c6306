#pragma once
// The careers table's rows: one per career for its latest save, and one per older copy of the
// careers the user has expanded. Drawn inside the home screen's scroll area with the state
// locked by the frame update; only the rows in view are drawn.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/app.h"
#include "state/careers.h"

// What the rows ask of the home screen in one frame (a later row's action replaces an earlier
// one of the same kind).
struct RowActions {
  std::optional<CareerKey> toggle;            // show or hide this career's older copies
  std::optional<std::filesystem::path> sync;  // sync this save
};

// The height of one row, and the distance from one row's top to the next.
inline constexpr float kCareerRowHeight = 32;
float career_row_pitch();

// Which save of which career a row shows.
struct RowRef {
  std::uint32_t career;
  std::uint32_t save;  // 0: the latest save
};
// The rows of the careers, the expanded ones with their older copies, in order.
std::vector<RowRef> career_rows(const CareersWithStatus& careers, const App& app);

RowActions show_career_rows(const AppState& state, const App& app, const CareersWithStatus& careers,
                            const std::vector<RowRef>& rows, bool can_sync);
