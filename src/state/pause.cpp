/*
 * Computes when a tray pause ends and how that end reads, in Unix seconds and local calendar time.
 */
#include "state/pause.h"

#include <cstdio>

#include "platform/local_time.h"
#include "state/career_text.h"

namespace {

constexpr std::uint64_t kHour = 3600;

}  // namespace

std::uint64_t pause_end(PauseLength length, std::uint64_t wall_now) {
  switch (length) {
    case PauseLength::OneHour:
      return wall_now + kHour;
    case PauseLength::EightHours:
      return wall_now + 8 * kHour;
    case PauseLength::UntilTomorrow:
      break;
  }
  // The day after today's date at 04:00, which the system's rules place whatever the clock
  // changes; a day without a known local time pauses for a day.
  if (const auto today = platform::local_time(wall_now)) {
    // Day + 1 can pass the month's end, as 31 March gives day 32; the end is used only when
    // conversion succeeds and lies after now.
    const platform::LocalTime tomorrow{today->year, today->month, today->day + 1, kTomorrowHour, 0};
    if (const auto end = platform::from_local_time(tomorrow); end && *end > wall_now) return *end;
  }
  return wall_now + 24 * kHour;
}

bool is_paused(const Config& config, std::uint64_t wall_now) {
  return config.paused_until && *config.paused_until > wall_now;
}

std::string pause_end_text(std::uint64_t until, std::uint64_t wall_now) {
  const auto end = platform::local_time(until);
  if (!end) return "?";
  char clock[8];
  // The % 100 limits each field's width; an end at 18:30 fills six of the eight bytes with its
  // null.
  std::snprintf(clock, sizeof clock, "%02d:%02d", end->hour % 100, end->minute % 100);
  const auto now = platform::local_time(wall_now);
  // Only the calendar day is compared, so a later hour today reads as the clock alone.
  if (now && now->year == end->year && now->month == end->month && now->day == end->day) {
    return clock;
  }
  return std::string(clock) + " on " +
         day_month_year(static_cast<unsigned>(end->day), static_cast<unsigned>(end->month),
                        std::to_string(end->year));
}
