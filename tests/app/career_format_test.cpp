// The texts, colours and column places of a career row.

#include <gtest/gtest.h>

#include "app/career_format.h"

namespace {

using nlohmann::json;

// Builds a SaveFile with the given path and size, the display name "Career" and a zero last
// argument. Tests that read neither size nor time leave the size at 0.
SaveFile save_at(const std::string& path, std::uint64_t size = 0) {
  return SaveFile(path, "Career", size, 0);
}

// Each case pairs a summary, or none, with whether the save is being summarized. The expected text
// shows which rule wins. Only the first human's club is read. An empty club reads "Unemployed" and
// no humans reads "No manager", even while summarizing. A human without a string club, or no
// summary at all, gives the ellipsis only while summarizing, and "-" otherwise.
TEST(CareerFormat, ClubTextFollowsTheFirstRuleThatApplies) {
  const SaveFile save = save_at("/games/Career.fm");
  // "none" is empty and "summarizing" holds only this save's path, so each case picks whether the
  // save counts as in progress.
  const PathSet none, summarizing{save.path};
  struct Case {
    std::optional<json> summary;
    bool summarizing;
    std::string want;
  };
  const Case cases[] = {
      {json{{"humans", {{{"club", "Arsenal"}}}}}, false, "Arsenal"},
      {json{{"humans", {{{"club", "Arsenal"}}, {{"club", "Chelsea"}}}}}, false, "Arsenal"},
      {json{{"humans",
             {{{"club",
                "\xCE\x9F\xCE\xBB\xCF\x85\xCE\xBC\xCF\x80\xCE\xB9\xCE\xB1\xCE\xBA\xCF\x8C\xCF"
                "\x82"}}}}},
       false, "\xCE\x9F\xCE\xBB\xCF\x85\xCE\xBC\xCF\x80\xCE\xB9\xCE\xB1\xCE\xBA\xCF\x8C\xCF\x82"},
      {json{{"humans", {{{"club", ""}}}}}, true, "Unemployed"},
      {json{{"humans", json::array()}}, true, "No manager"},
      {json{{"humans", {{{"club", 7}}}}}, false, "-"},
      {json{{"humans", {{{"name", "x"}}}}}, true, "\u2026"},
      {json{{"humans", "Arsenal"}}, false, "-"},
      {json::object(), false, "-"},
      {std::nullopt, true, "\u2026"},
      {std::nullopt, false, "-"},
  };
  for (const Case& c : cases) {
    // club_text takes a pointer, and nullptr stands for a save with no summary yet.
    const json* summary = c.summary ? &*c.summary : nullptr;
    EXPECT_EQ(club_text(summary, save, c.summarizing ? summarizing : none), c.want)
        << (c.summary ? c.summary->dump() : "no summary");
  }
}

// The value under club_colors.primary must be a string of hex digits fitting in 32 bits. Its low
// three bytes become red, green and blue. For "#FFC8102E", the value 0xFFC8102E fits, and its low
// bytes C8, 10 and 2E give 200, 16 and 46. The leading FF is dropped. Numbers, nulls, a "0x"
// prefix, spaces, signs beyond a single '+', and anything over 32 bits fall back to the default
// swatch.
TEST(CareerFormat, ClubColourReadsTheHexOfThePrimaryColour) {
  struct Case {
    json primary;
    Rgb want;
  };
  // The palette's default swatch is what every rejected input must give.
  const Rgb grey = colours().swatch_default;
  const Case cases[] = {
      {"#C8102E", {200, 16, 46}},
      {"##1a2b3c", {26, 43, 60}},
      {"1a2b3c", {26, 43, 60}},
      {"+1a2b3c", {26, 43, 60}},
      {"#+ff0000", {255, 0, 0}},
      {"#FFC8102E", {200, 16, 46}},
      {"#0000000000C8102E", {200, 16, 46}},  // leading zeros keep it within 32 bits
      {"#1C8102E00", grey},                  // above 32 bits
      {"red", grey},
      {"", grey},
      {"#", grey},
      {"+", grey},
      {"#-1", grey},
      {"0x1a2b3c", grey},
      {"#1a 2b", grey},
      {"++1a", grey},
      {json(0xC8102E), grey},
      {json(nullptr), grey},
  };
  for (const Case& c : cases) {
    const json summary{{"club_colors", {{"primary", c.primary}}}};
    EXPECT_EQ(club_colour(&summary), c.want) << c.primary;
  }
  // No summary, or a club_colors that is not an object, also gives the default swatch.
  EXPECT_EQ(club_colour(nullptr), grey);
  const json without{{"club_colors", "#C8102E"}};
  EXPECT_EQ(club_colour(&without), grey);
}

// The date is split on '-'. The day and the month must be plain numbers, and the month must be
// from 1 to 12, while the year is copied as written. "2025-01-1" gives day 1 and month 1, so "1
// Jan 2025". A date that fails comes back unchanged, and a non-string date gives an empty text.
TEST(CareerFormat, InGameDatesShowDayMonthAndYearWhenTheyParse) {
  struct Case {
    json date;
    std::string want;
  };
  const Case cases[] = {
      {"2026-03-05", "5 Mar 2026"},
      {"2025-07-01", "1 Jul 2025"},
      {"2025-12-31", "31 Dec 2025"},
      {"2025-01-1", "1 Jan 2025"},
      {"1999-1-01-extra", "1 Jan 1999"},  // parts after the third are not read
      {"year-02-10", "10 Feb year"},      // the year stands as written
      {"2026-13-01", "2026-13-01"},
      {"2026-00-01", "2026-00-01"},
      {"2026-03-x", "2026-03-x"},
      {"2026-03-05T10:00", "2026-03-05T10:00"},
      {"2026-03-4294967296", "2026-03-4294967296"},  // the day must fit in 32 bits
      {"2026-+3-05", "2026-+3-05"},
      {"2026--05", "2026--05"},
      {"2025-07", "2025-07"},
      {"July 2025", "July 2025"},
      {"", ""},
      {json(20250701), ""},
  };
  for (const Case& c : cases) {
    const json summary{{"ingame_date", c.date}};
    EXPECT_EQ(format_ingame_date(&summary), c.want) << c.date;
  }
  EXPECT_EQ(format_ingame_date(nullptr), "");
}

// Everything from the first '+' is cut, so "1+2+3" keeps "1" and "+abc" leaves nothing. A version
// that is not a string gives an empty text.
TEST(CareerFormat, VersionsLoseTheirBuildSuffix) {
  struct Case {
    json version;
    std::string want;
  };
  const Case cases[] = {{"24.3.1+abc123", "24.3.1"},
                        {"24.3.1", "24.3.1"},
                        {"+abc", ""},
                        {"1+2+3", "1"},
                        {json(24), ""},
                        {json(nullptr), ""}};
  for (const Case& c : cases) {
    const json summary{{"version", c.version}};
    EXPECT_EQ(format_version(&summary), c.want) << c.version;
  }
  EXPECT_EQ(format_version(nullptr), "");
}

// Hours are seconds over 3600, rounded half up. 5400 is 1.5 h and reads "2 h", while 5399 reads "1
// h". For the largest 64-bit value, 3600 × 5124095576030431 leaves a remainder of 15, below half
// an hour, so the result rounds down without wrapping. Floats, negatives and strings give an empty
// text.
TEST(CareerFormat, PlayedTimeIsInHoursRoundedHalfUp) {
  struct Case {
    json seconds;
    std::string want;
  };
  const Case cases[] = {
      {0, "0 h"},
      {1799, "0 h"},
      {1800, "1 h"},
      {5399, "1 h"},
      {5400, "2 h"},
      {360000, "100 h"},
      {json(18446744073709551615ull), "5124095576030431 h"},  // no overflow at the top
      {json(5400.0), ""},
      {json(-5400), ""},
      {json("5400"), ""},
  };
  for (const Case& c : cases) {
    const json summary{{"game_time_seconds", c.seconds}};
    EXPECT_EQ(format_played(&summary), c.want) << c.seconds;
  }
  EXPECT_EQ(format_played(nullptr), "");
}

// The age is now minus the modification time. The steps are 60 s, 3600 s, 86400 s and a 30-day
// month of 2592000 s, and each unit is floored: 172799 s is still "1 day ago". At 1,800,000,000 s,
// 694 months make 1,798,848,000 s, so the text reads "694 months ago".
TEST(CareerFormat, AgesStepAtTheirThresholds) {
  const std::uint64_t now = 1'800'000'000;
  struct Case {
    std::uint64_t age;
    std::string want;
  };
  const Case cases[] = {
      {0, "just now"},
      {59, "just now"},
      {60, "1 min ago"},
      {45 * 60, "45 min ago"},
      {3599, "59 min ago"},
      {3600, "1 h ago"},
      {3 * 3600, "3 h ago"},
      {86'399, "23 h ago"},
      {86'400, "1 day ago"},
      {172'799, "1 day ago"},
      {172'800, "2 days ago"},
      {2'591'999, "29 days ago"},
      {2'592'000, "1 month ago"},
      {5'183'999, "1 month ago"},
      {5'184'000, "2 months ago"},
      {13 * 2'592'000ull, "13 months ago"},
      {now, "694 months ago"},  // a file dated 1970
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_age(now, now - c.age), c.want) << c.age;
  }
  // A modification time in the future reads as just now.
  EXPECT_EQ(format_age(now, now + 3600), "just now");
  // A modification time one second after a zero "now" must not wrap around into a huge age.
  EXPECT_EQ(format_age(0, 1), "just now");
}

// The size is shown in mebibytes rounded to the nearest whole one, so 12.4 gives 12 and 12.6 gives
// 13. It follows the path after a middle dot.
TEST(CareerFormat, TheSizeTooltipGivesThePathAndWholeMebibytes) {
  struct Case {
    std::uint64_t size;
    std::string want;
  };
  const Case cases[] = {
      {static_cast<std::uint64_t>(12.4 * 1048576), "/games/Career.fm \u00B7 12 MB"},
      {static_cast<std::uint64_t>(12.6 * 1048576), "/games/Career.fm \u00B7 13 MB"},
      {0, "/games/Career.fm \u00B7 0 MB"},
      {1048576ull * 2048, "/games/Career.fm \u00B7 2048 MB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_size_tooltip(save_at("/games/Career.fm", c.size)), c.want) << c.size;
  }
  // A path that is not valid text shows the replacement character where it breaks.
  EXPECT_EQ(format_size_tooltip(save_at("/games/Car\xFF.fm")), "/games/Car\uFFFD.fm \u00B7 0 MB");
}

// The six fixed columns sum to 240+100+62+56+100+128 = 686. Six gaps of 14 make 84, and two
// 10-point margins make 20. A 1000-point row leaves 1000−790 = 210 for the save column. The save
// column never drops below 80, so the row fits from 870 points. At 869 the columns keep their
// widths and run past the margin.
TEST(CareerFormat, ColumnsTakeTheirWidthsAndTheSaveColumnTheRest) {
  struct Case {
    float left, right;
    float save_width;
    bool fits;  // the last column ends at the right margin
  };
  // 686 fixed, 84 of gaps and 20 of margins: a 1000-point row leaves 210 for the file name.
  const Case cases[] = {{0, 1000, 210, true},
                        {50, 1050, 210, true},
                        {0, 870, 80, true},
                        {0, 869, 80, false},
                        {0, 700, 80, false}};
  // The widths are points: on a display of 150 % or 200 % every one of them (and the row, in
  // pixels) is that many times as wide.
  for (float scale : {1.f, 1.5f, 2.f}) {
    for (const Case& c : cases) {
      // Row edges are scaled into pixels, as the window passes them.
      const float left = c.left * scale, right = c.right * scale;
      const ColumnSpans spans = column_spans(left, right, scale);
      EXPECT_FLOAT_EQ(spans[0].first, left + 10 * scale);
      // Index 4 is the save column, the only width that depends on the row.
      const float widths[] = {240, 100, 62, 56, c.save_width, 100, 128};
      for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_FLOAT_EQ(spans[i].second - spans[i].first, widths[i] * scale)
            << scale << " " << c.right << " column " << i;
        if (i > 0) {
          // Each column starts one 14-point gap after the previous one ends.
          EXPECT_FLOAT_EQ(spans[i].first, spans[i - 1].second + 14 * scale);
        }
      }
      if (c.fits) {
        EXPECT_FLOAT_EQ(spans.back().second, right - 10 * scale);
      } else {
        EXPECT_GT(spans.back().second, right - 10 * scale);  // the table runs past the right edge
      }
    }
  }
}

}  // namespace
