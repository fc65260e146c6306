// Any summary, modification time, clock and size: every text of a career row is made without
// failing and has the shape its column promises, and the table's columns never overlap.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "app/career_format.h"
#include "fuzz_input.h"

namespace {

// Accepts one or more ASCII digits with no leading zero. So "0" and "70" pass, while "", "07" and
// "-1" fail. The checks below use it to insist that counts and hours are written plainly, with no
// padding or sign.
bool is_decimal(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos &&
         (text.size() == 1 || text[0] != '0');
}

// The number before " <unit> ago", when the text is written that way.
std::optional<std::uint64_t> count_of(const std::string& text, std::string_view unit) {
  // For "5 min ago" with unit "min", the suffix is " min ago", the part in front is "5" and the
  // result is 5. Any other ending, or a padded number, gives no count, and that fails the
  // comparison in check_age.
  const std::string suffix = " " + std::string(unit) + " ago";
  if (!text.ends_with(suffix)) return std::nullopt;
  const std::string_view number = std::string_view(text).substr(0, text.size() - suffix.size());
  if (!is_decimal(number)) return std::nullopt;
  return std::stoull(std::string(number));
}

// "d Mon rest": a day number, a month's abbreviation, then the year as written.
bool is_day_month(const std::string& text) {
  // Only the day number and a three-letter month followed by a space are checked. Whatever comes
  // after, the year included, is accepted as written.
  static constexpr std::array<std::string_view, 12> kMonths{
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::size_t space = text.find(' ');
  if (space == std::string::npos || !is_decimal(text.substr(0, space))) return false;
  const std::string_view rest = std::string_view(text).substr(space + 1);
  return rest.size() >= 4 && rest[3] == ' ' &&
         std::find(kMonths.begin(), kMonths.end(), rest.substr(0, 3)) != kMonths.end();
}

// A modification time at or after the clock counts as zero seconds old. Each band ends at the next
// threshold: a minute, an hour, a day, two days, 30 days and 60 days, so a month here is 30 days.
// For example, 7200 seconds must read "2 h ago", 100000 seconds "1 day ago" and 200000 seconds "2
// days ago".
void check_age(std::uint64_t now, std::uint64_t mtime) {
  const std::string age = format_age(now, mtime);
  const std::uint64_t a = now > mtime ? now - mtime : 0;
  if (a < 60) return fuzz::require(age == "just now", "just now is under a minute");
  if (a < 3600) return fuzz::require(count_of(age, "min") == a / 60, "minutes");
  if (a < 86'400) return fuzz::require(count_of(age, "h") == a / 3600, "hours");
  if (a < 172'800) return fuzz::require(age == "1 day ago", "one day");
  if (a < 2'592'000) return fuzz::require(count_of(age, "days") == a / 86'400, "days");
  if (a < 5'184'000) return fuzz::require(age == "1 month ago", "one month");
  fuzz::require(count_of(age, "months") == a / 2'592'000, "months");
}

// When the summary has no string ingame_date, the expected text is empty, so an empty date also
// passes. The club cell must not be empty even with an empty PathSet.
void check_summary_texts(const nlohmann::json* s, const SaveFile& save) {
  const std::string date = format_ingame_date(s);
  const nlohmann::json* written =
      s && s->is_object() && s->contains("ingame_date") && (*s)["ingame_date"].is_string()
          ? &(*s)["ingame_date"]
          : nullptr;
  const std::string as_sent = written ? written->get<std::string>() : "";
  fuzz::require(date == as_sent || is_day_month(date), "a date as sent or as d Mon Y");
  const std::string played = format_played(s);
  fuzz::require(
      played.empty() || (played.ends_with(" h") &&
                         is_decimal(std::string_view(played).substr(0, played.size() - 2))),
      "hours played or nothing");
  const std::string version = format_version(s);
  fuzz::require(version.find('+') == std::string::npos, "no build suffix");
  fuzz::require(club_colour(s).a == 255, "an opaque swatch");
  fuzz::require(!club_text(s, save, PathSet{}).empty(), "a club cell is never empty");
  const std::string tooltip = format_size_tooltip(save);
  fuzz::require(tooltip.ends_with(" MB") && tooltip.find(" \u00b7 ") != std::string::npos,
                "path, dot and size");
}

// Left comes from a signed 16-bit value and width from an unsigned one, so the right edge never
// lies left of the left edge. Each span must start at or after the previous span's end, and the
// fifth must keep at least kFlexibleMinimum.
void check_columns(float left, float width) {
  const ColumnSpans spans = column_spans(left, left + width);
  float previous_end = left;
  for (const auto& [start, end] : spans) {
    fuzz::require(start >= previous_end && end >= start, "columns in order, none overlapping");
    previous_end = end;
  }
  fuzz::require(spans[4].second - spans[4].first >= kFlexibleMinimum, "room for the file name");
}

}  // namespace

// The input is laid out as eight bytes each of clock, modification time and size, then two bytes
// each of left edge and width, then the file name up to a NUL, and the rest as a reply body. Bytes
// past the end read as zeros.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const auto now = in.number<std::uint64_t>();
  SaveFile save;
  save.mtime = in.number<std::uint64_t>();
  save.size = in.number<std::uint64_t>();
  const auto left = static_cast<float>(in.number<std::int16_t>());
  const auto width = static_cast<float>(in.number<std::uint16_t>());
  save.name = std::string(in.text());
  save.path = save.name;
  const nlohmann::json summary = fuzz::reply_json(in.rest());

  check_age(now, save.mtime);
  // A body that is not JSON arrives as a null pointer, so the formatters also meet the case of no
  // summary.
  check_summary_texts(summary.is_null() ? nullptr : &summary, save);
  check_columns(left, width);
  return 0;
}
