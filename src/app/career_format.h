#pragma once
// The texts and colours of a career row, and where the careers table's columns lie. Pure
// functions of a save and its summary (read in place; a null summary is an absent one).

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/palette.h"
#include "config/save_listing.h"
#include "state/path_order.h"

// The club of the save's first human manager: "Unemployed" for an empty club, "No manager"
// without any, "…" while a summary is on its way, else "-".
std::string club_text(const nlohmann::json* summary, const SaveFile& save,
                      const PathSet& summarize_pending);
// The club's primary colour ("#C8102E"), or `swatch_default` when there is none usable.
Rgb club_colour(const nlohmann::json* summary);
// "2026-03-05" as "5 Mar 2026"; any other text as it is.
std::string format_ingame_date(const nlohmann::json* summary);
// The game version without its build suffix ("24.3.1+abc123" as "24.3.1").
std::string format_version(const nlohmann::json* summary);
// The time played in whole hours, rounded half up: "2 h".
std::string format_played(const nlohmann::json* summary);
// How long ago the file was modified: "just now", "45 min ago", … "13 months ago".
std::string format_age(std::uint64_t now, std::uint64_t mtime);
// The full path and the size in mebibytes: "/games/Career.fm · 12 MB".
std::string format_size_tooltip(const SaveFile& save);

// The careers table's columns: heading and width (0 for the one that takes the rest).
struct Column {
  const char* heading;
  float width;
};
inline constexpr std::array<Column, 7> kCareerColumns{{{"Club", 240},
                                                       {"In-game date", 100},
                                                       {"Version", 62},
                                                       {"Played", 56},
                                                       {"Save", 0},
                                                       {"Modified", 100},
                                                       {"", 128}}};
inline constexpr float kColumnGap = 14;
inline constexpr float kTableMargin = 10;  // on each side
// The flexible column never gets narrower than this: the table runs past the right edge instead.
inline constexpr float kFlexibleMinimum = 80;

using ColumnSpans = std::array<std::pair<float, float>, kCareerColumns.size()>;
// Where each column starts and ends between a row's left and right edges, in pixels; the widths
// above are points, each `scale` pixels.
ColumnSpans column_spans(float left, float right, float scale = 1);
