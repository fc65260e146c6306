/*
 * Turns a save's JSON summary into the texts and colour of a careers-table row, and lays out the
 * table's columns in pixels. Each formatter reads the summary in place, and a null summary or a
 * missing or wrongly typed member gives an empty text or the default colour. Numbers are read with
 * std::from_chars and must use up the whole text, so a malformed value falls back to the raw text
 * or the default instead of giving a partial result. column_spans places kCareerColumns left to
 * right and gives the one zero-width column whatever width is left.
 */
#include "app/career_format.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "api/json_read.h"
#include "config/cache.h"
#include "state/career_text.h"

namespace {

// The pointer refers into the JSON value itself, so it stays valid only as long as the summary
// does; a non-string gives null.
const std::string* text_of(const nlohmann::json* value) {
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

const std::string* text_member(const nlohmann::json* summary, std::string_view name) {
  return summary != nullptr ? text_of(json_read::member(*summary, name)) : nullptr;
}

// The whole text as an unsigned decimal number of the given type; nothing else is accepted.
template <typename T>
std::optional<T> parse_decimal(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Examples: "07" gives 7, "7a" stops early and "" is empty, so both give nullopt; a value too
  // large for T fails with result_out_of_range, and a '-' is rejected for these unsigned types.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::string club_text(const nlohmann::json* summary, const SaveFile& save,
                      const PathSet& summarize_pending) {
  // A club found in the summary wins, and the fallbacks below are used only without one.
  if (auto club = manager_club(summary)) return std::move(*club);
  const nlohmann::json* humans =
      summary != nullptr ? json_read::member(*summary, "humans") : nullptr;
  // Only an empty "humans" array counts as having no manager; a missing or non-array member falls
  // through to the next case.
  if (humans != nullptr && humans->is_array() && humans->empty()) return "No manager";
  if (summarize_pending.contains(save.path)) return "\u2026";
  return "-";
}

Rgb club_colour(const nlohmann::json* summary) {
  const nlohmann::json* club_colors =
      summary != nullptr ? json_read::member(*summary, "club_colors") : nullptr;
  const std::string* primary =
      club_colors != nullptr ? text_member(club_colors, "primary") : nullptr;
  // Any number of leading '#' and then one '+' are stripped, because from_chars reads neither;
  // "#C8102E" becomes 0xC8102E, giving red 0xC8, green 0x10, blue 0x2E and full alpha.
  if (primary == nullptr) return colours().swatch_default;
  std::string_view hex = *primary;
  while (!hex.empty() && hex.front() == '#')
    hex.remove_prefix(1);
  if (!hex.empty() && hex.front() == '+') hex.remove_prefix(1);
  std::uint32_t value = 0;
  const char* end = hex.data() + hex.size();
  const auto [stop, error] = std::from_chars(hex.data(), end, value, 16);
  // More than eight hex digits overflow the 32-bit value and give the default swatch; a shorter
  // value is read as is, and bits above 24 are dropped by the byte casts.
  if (hex.empty() || error != std::errc() || stop != end) return colours().swatch_default;
  return Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value), 255};
}

std::string format_ingame_date(const nlohmann::json* summary) {
  const std::string* date = text_member(summary, "ingame_date");
  if (date == nullptr) return {};
  std::vector<std::string_view> parts;
  std::string_view rest = *date;
  // Splits on every '-', so "2026-03-05" becomes "2026", "03" and "05"; any parts after the third
  // are ignored.
  for (;;) {
    const std::size_t dash = rest.find('-');
    parts.push_back(rest.substr(0, dash));
    if (dash == std::string_view::npos) break;
    rest.remove_prefix(dash + 1);
  }
  if (parts.size() < 3) return *date;
  const auto month = parse_decimal<std::uint64_t>(parts[1]);
  const auto day = parse_decimal<std::uint32_t>(parts[2]);
  // The month is read as a 64-bit number so that a huge value fails the 1 to 12 range check rather
  // than the parse; the day only has to parse, and the year is passed on as text.
  if (!month || *month < 1 || *month > 12 || !day) return *date;
  return day_month_year(*day, static_cast<unsigned>(*month), std::string(parts[0]));
}

std::string format_version(const nlohmann::json* summary) {
  const std::string* version = text_member(summary, "version");
  if (version == nullptr) return {};
  // Without a '+', find gives npos and substr keeps the whole text.
  return version->substr(0, version->find('+'));
}

std::string format_played(const nlohmann::json* summary) {
  const auto seconds =
      summary != nullptr ? json_read::integer(*summary, "game_time_seconds") : std::nullopt;
  if (!seconds) return {};
  // Rounded half up without adding first, which could overflow near the top of the range.
  const std::uint64_t hours = *seconds / 3600 + (*seconds % 3600 >= 1800 ? 1 : 0);
  return std::to_string(hours) + " h";
}

std::string format_age(std::uint64_t now, std::uint64_t mtime) {
  constexpr std::uint64_t kMinute = 60, kHour = 3600, kDay = 86'400, kMonth = 30 * kDay;
  // A modification time in the future is clamped to an age of zero, which shows "just now".
  const std::uint64_t age = mtime > now ? 0 : now - mtime;
  if (age < kMinute) return "just now";
  if (age < kHour) return std::to_string(age / kMinute) + " min ago";
  if (age < kDay) return std::to_string(age / kHour) + " h ago";
  // Months count as 30 days, so 45 days shows "1 month ago" and 90 days shows "3 months ago".
  if (age < 2 * kDay) return "1 day ago";
  if (age < kMonth) return std::to_string(age / kDay) + " days ago";
  if (age < 2 * kMonth) return "1 month ago";
  return std::to_string(age / kMonth) + " months ago";
}

std::string format_size_tooltip(const SaveFile& save) {
  char size[48];
  // Divides by 2^20 and rounds to the nearest whole number, so a file under half a mebibyte shows
  // "0 MB".
  std::snprintf(size, sizeof size, "%.0f", static_cast<double>(save.size) / 1048576.0);
  std::string text = save.path_key().text;  // invalid sequences shown as U+FFFD
  text += " \u00B7 ";
  text += size;
  text += " MB";
  return text;
}

ColumnSpans column_spans(float left, float right, float scale) {
  float fixed = 0;
  for (const Column& column : kCareerColumns)
    fixed += column.width;
  const float gaps = kColumnGap * (kCareerColumns.size() - 1);
  // The fixed widths add up to 686 and the six gaps to 84, so 790 points are fixed with both
  // margins. A 1000-pixel row at scale 1 leaves 210 for the flexible column; at scale 2 it would
  // be -290, which is raised to 80.
  float flexible = (right - left) / scale - (fixed + gaps + 2 * kTableMargin);
  if (flexible < kFlexibleMinimum) flexible = kFlexibleMinimum;
  ColumnSpans spans;
  float x = left + kTableMargin * scale;
  for (std::size_t i = 0; i < kCareerColumns.size(); ++i) {
    const float width = (kCareerColumns[i].width > 0 ? kCareerColumns[i].width : flexible) * scale;
    spans[i] = {x, x + width};
    x += width + kColumnGap * scale;
  }
  return spans;
}
