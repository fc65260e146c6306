/*
 * Reads the club of a save's first human manager from its JSON summary and writes a day as short
 * text; a missing level at any lookup step ends in no club.
 */
#include "state/career_text.h"

#include "api/json_read.h"

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::optional<std::string> manager_club(const nlohmann::json* summary) {
  const nlohmann::json* humans =
      summary != nullptr ? json_read::member(*summary, "humans") : nullptr;
  const nlohmann::json* first = humans != nullptr ? json_read::element(*humans, 0) : nullptr;
  const nlohmann::json* club = first != nullptr ? json_read::member(*first, "club") : nullptr;
  if (club == nullptr || !club->is_string()) return std::nullopt;
  const auto& text = club->get_ref<const std::string&>();
  return text.empty() ? std::string("Unemployed") : text;
}

std::string day_month_year(unsigned day, unsigned month, const std::string& year) {
  std::string text = std::to_string(day);
  text += ' ';
  // Months outside 1 to 12 print "?" instead of indexing past the names: day 5, month 13 gives "5
  // ? 2026".
  text += month >= 1 && month <= 12 ? kMonths[month - 1] : "?";
  text += ' ';
  text += year;
  return text;
}
