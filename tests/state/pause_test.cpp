// When a pause ends and how its end reads, in the player's own time zone, across the days a clock
// changes and the ends of months and years.

#include "state/pause.h"

#include <gtest/gtest.h>

#include <ctime>

#include "support/temp_dir.h"

namespace {

// Sets the process's time zone for the life of the object.
class Zone {
 public:
  explicit Zone(const char* zone) : env_("TZ", zone) { tzset(); }

 private:
  struct Reread {
    ~Reread() { tzset(); }  // after the variable is restored
  } reread_;
  ScopedEnv env_;
};

TEST(Pause, AnHourAndEightHoursAreCountedFromNow) {
  Zone zone("Europe/London");
  // The night the clocks go forward: an hour is still an hour.
  EXPECT_EQ(pause_end(PauseLength::OneHour, 1'774'747'800), 1'774'747'800u + 3600);
  EXPECT_EQ(pause_end(PauseLength::EightHours, 1'774'747'800), 1'774'747'800u + 8 * 3600);
}

TEST(Pause, UntilTomorrowEndsAtFourInTheMorningOfTheNextLocalDay) {
  const struct {
    const char* zone;
    std::uint64_t now;
    std::uint64_t end;
    const char* what;
  } cases[] = {
      {"Europe/London", 1'774'735'200, 1'774'753'200, "22:00 GMT, the night before summer time"},
      {"Europe/London", 1'774'747'800, 1'774'839'600,
       "02:30 summer time: the day after, not 04:00"},
      {"Asia/Tokyo", 1'797'259'800, 1'797'274'800, "23:50, a day ahead of UTC"},
      {"UTC", 1'769'853'600, 1'769'918'400, "the last day of January"},
      {"UTC", 1'798'758'000, 1'798'776'000, "New Year's Eve"},
  };
  for (const auto& c : cases) {
    Zone zone(c.zone);
    EXPECT_EQ(pause_end(PauseLength::UntilTomorrow, c.now), c.end) << c.what;
  }
}

TEST(Pause, ItLastsUntilItsTimeAndNoLonger) {
  Config config;
  EXPECT_FALSE(is_paused(config, 1000));
  config.paused_until = 1000;
  EXPECT_TRUE(is_paused(config, 999));
  EXPECT_FALSE(is_paused(config, 1000));
  EXPECT_FALSE(is_paused(config, 5000));
}

TEST(Pause, ItsEndReadsAsATimeWithTheDayWhenNotToday) {
  const struct {
    const char* zone;
    std::uint64_t until;
    std::uint64_t now;
    const char* text;
  } cases[] = {
      {"UTC", 1'797'273'000, 1'797'242'400, "18:30"},
      {"UTC", 1'797'307'200, 1'797'285'600, "04:00 on 15 Dec 2026"},
      // 01:00 and 04:00 of the same day in Tokyo, though not of the same day in UTC.
      {"Asia/Tokyo", 1'797'274'800, 1'797'264'000, "04:00"},
      {"Asia/Tokyo", 1'797'307'200, 1'797'242'400, "13:00 on 15 Dec 2026"},
  };
  for (const auto& c : cases) {
    Zone zone(c.zone);
    EXPECT_EQ(pause_end_text(c.until, c.now), c.text) << c.zone << " " << c.until;
  }
}

}  // namespace
