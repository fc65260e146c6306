/*
 * Converts wall-clock seconds to the local calendar date and time, with the full year and a month
 * from 1.
 */
#include "platform/local_time.h"

#include <ctime>

namespace platform {

std::optional<LocalTime> local_time(std::uint64_t wall_seconds) {
  const auto time = static_cast<std::time_t>(wall_seconds);
  std::tm local{};
  if (::localtime_r(&time, &local) == nullptr) return std::nullopt;
  // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 become the year 2000 and January, 1.
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min};
}

}  // namespace platform
