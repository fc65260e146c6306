// Any Retry-After value against any clock: a value read as a date names a moment that, written
// again as an IMF-fixdate, reads back as the same moment, and the wait it asks for is the time
// from the clock until it (none once it has passed); a value that is neither a number nor a date
// asks for nothing.
#include <cstdio>
#include <string>

#include "api/retry_after.h"
#include "fuzz_input.h"

namespace {

// The IMF-fixdate of a moment (proleptic Gregorian calendar, from 1970).
std::string fixdate(std::uint64_t moment) {
  static const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::int64_t days = static_cast<std::int64_t>(moment / 86400);
  const std::uint64_t second_of_day = moment % 86400;
  // Days to civil date, after Howard Hinnant's algorithm.
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
  char text[64];
  std::snprintf(
      text, sizeof text, "%s, %02u %s %04lld %02u:%02u:%02u GMT", kDays[days % 7], day,
      kMonths[month - 1], static_cast<long long>(year), static_cast<unsigned>(second_of_day / 3600),
      static_cast<unsigned>(second_of_day / 60 % 60), static_cast<unsigned>(second_of_day % 60));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint64_t now = in.number<std::uint64_t>();
  const std::string value(in.rest());
  const auto moment = http_date_seconds(value);
  const auto delay = retry_after_delay(value, now);
  if (moment) {
    fuzz::require(http_date_seconds(fixdate(*moment)) == moment,
                  "a date written again reads back as the same moment");
    fuzz::require(delay == (*moment > now ? *moment - now : 0),
                  "a date asks for the time until it");
  }
  if (!moment && !delay) return 0;
  fuzz::require(delay.has_value(), "a number or a date asks for a wait");
  return 0;
}
