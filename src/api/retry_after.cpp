/*
 * Turns a Retry-After value into a wait in whole seconds. retry_after_delay tries a plain count
 * first and then an HTTP date. http_date_seconds reads a date by splitting the trimmed text into
 * space-separated words and matching the word count and the shape of each of the three date forms;
 * each small helper checks one field and gives nothing for a bad one. A date becomes Unix seconds
 * through days_from_civil. The wait is its distance from a "now" that retry_after_of takes from
 * the reply's Date header when it can.
 */
#include "api/retry_after.h"

#include <array>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Leading zeros are accepted. Callers ask for at most four digits, so the value cannot overflow
// unsigned.
std::optional<unsigned> number(std::string_view text, std::size_t min_digits,
                               std::size_t max_digits) {
  if (text.size() < min_digits || text.size() > max_digits) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

// Exact, case-sensitive three-letter match, giving 1 to 12.
std::optional<unsigned> month(std::string_view text) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == text) return static_cast<unsigned>(i + 1);
  }
  return std::nullopt;
}

// Any run of three or more ASCII letters passes; the name is not compared with the date.
bool day_name(std::string_view text) {
  if (text.size() < 3) return false;
  for (const char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

struct Clock {
  unsigned hour = 0, minute = 0, second = 0;
};

std::optional<Clock> time_of_day(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  auto h = number(text.substr(0, 2), 2, 2);
  auto m = number(text.substr(3, 2), 2, 2);
  auto s = number(text.substr(6, 2), 2, 2);
  // A second of 60 is let through here, and moment counts it as 59.
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 60) return std::nullopt;
  return Clock{*h, *m, *s};
}

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

unsigned days_in_month(unsigned year, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

std::optional<std::uint64_t> moment(unsigned year, unsigned m, unsigned d, const Clock& clock) {
  // Dates before 1970 give nothing, and so do days past the month's end, such as 29 Feb 1900,
  // since 1900 is not a leap year while 2000 is.
  if (year < 1970 || d == 0 || d > days_in_month(year, m)) return std::nullopt;
  const std::int64_t days = days_from_civil(year, m, d);
  return static_cast<std::uint64_t>(days * 86400 + clock.hour * 3600 + clock.minute * 60 +
                                    std::min(clock.second, 59u));
}

// Splits on spaces only, so the asctime text "Nov  6" yields the words "Nov" and "6".
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ')
      ++at;
    const std::size_t start = at;
    while (at < text.size() && text[at] != ' ')
      ++at;
    if (at > start) found.push_back(text.substr(start, at - start));
  }
  return found;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// A count too large for 64 bits gives nothing rather than wrapping, and the value is then tried as
// a date.
std::optional<std::uint64_t> plain_seconds(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t seconds = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (seconds > (kMax - digit) / 10) return std::nullopt;
    seconds = seconds * 10 + digit;
  }
  return seconds;
}

}  // namespace

std::optional<std::uint64_t> http_date_seconds(std::string_view text) {
  const auto w = words(trimmed(text));
  // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT".
  if (w.size() == 6 && w[0].size() == 4 && w[0].back() == ',' && day_name(w[0].substr(0, 3)) &&
      w[5] == "GMT") {
    auto d = number(w[1], 2, 2);
    auto m = month(w[2]);
    auto y = number(w[3], 4, 4);
    auto clock = time_of_day(w[4]);
    if (d && m && y && clock) return moment(*y, *m, *d, *clock);
    return std::nullopt;
  }
  // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"; a two-digit year is read as the latest one of
  // that ending that is not in the future, which for any date a service sends is 19xx or 20xx.
  if (w.size() == 4 && w[0].back() == ',' && day_name(w[0].substr(0, w[0].size() - 1)) &&
      w[3] == "GMT" && w[1].size() == 9 && w[1][2] == '-' && w[1][6] == '-') {
    auto d = number(w[1].substr(0, 2), 2, 2);
    auto m = month(w[1].substr(3, 3));
    auto yy = number(w[1].substr(7, 2), 2, 2);
    auto clock = time_of_day(w[2]);
    if (!d || !m || !yy || !clock) return std::nullopt;
    // Years 70 to 99 become 1970 to 1999, and 00 to 69 become 2000 to 2069; for example,
    // "06-Nov-94" is read as 1994.
    return moment(*yy >= 70 ? 1900 + *yy : 2000 + *yy, *m, *d, *clock);
  }
  // asctime: "Sun Nov  6 08:49:37 1994".
  if (w.size() == 5 && w[0].size() == 3 && day_name(w[0])) {
    auto m = month(w[1]);
    // One or two digits, because asctime pads a one-digit day with a space, which words() has
    // already dropped.
    auto d = number(w[2], 1, 2);
    auto clock = time_of_day(w[3]);
    auto y = number(w[4], 4, 4);
    if (m && d && clock && y) return moment(*y, *m, *d, *clock);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> retry_after_delay(std::string_view value, std::uint64_t now) {
  value = trimmed(value);
  if (auto seconds = plain_seconds(value)) return seconds;
  // A date already reached gives 0 rather than a negative wait; with now at 1000 and a date at
  // 1090 the wait is 90.
  if (auto at = http_date_seconds(value)) return *at > now ? *at - now : 0;
  return std::nullopt;
}

std::optional<std::uint64_t> retry_after_of(const HttpReply& reply, std::uint64_t clock_now) {
  const auto value = reply.header("retry-after");
  if (!value) return std::nullopt;
  std::uint64_t now = clock_now;
  // A Date header that cannot be read falls back to clock_now instead of dropping the wait.
  if (const auto date = reply.header("date")) now = http_date_seconds(*date).value_or(clock_now);
  return retry_after_delay(*value, now);
}

ApiError with_retry_after(ApiError error, const HttpReply& reply, std::uint64_t clock_now) {
  // Other statuses, and a 429 or 503 without a readable Retry-After, return the error unchanged.
  if (reply.status != 429 && reply.status != 503) return error;
  const auto delay = retry_after_of(reply, clock_now);
  if (!delay) return error;
  if (error.kind == ApiErrorKind::RateLimited) {
    error.seconds = *delay;
  } else {
    error.retry_after = *delay;
  }
  return error;
}

std::uint64_t clock_now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 reads as 0.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}
