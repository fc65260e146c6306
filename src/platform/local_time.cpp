#include "platform/local_time.h"

#include <ctime>

namespace platform {

std::optional<std::uint64_t> from_local_time(const LocalTime& local) {
  std::tm fields{};
  fields.tm_year = local.year - 1900;
  fields.tm_mon = local.month - 1;
  fields.tm_mday = local.day;
  fields.tm_hour = local.hour;
  fields.tm_min = local.minute;
  fields.tm_isdst = -1;  // whatever the zone's rules say for that day
  const std::time_t time = std::mktime(&fields);
  if (time < 0) return std::nullopt;
  return static_cast<std::uint64_t>(time);
}

}  // namespace platform
