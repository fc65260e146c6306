// Version texts as the service announces them, and their order against this program's version.

#include <gtest/gtest.h>

#include "update/version.h"

namespace {

TEST(Version, TheProgramIsVersionZeroOneTwo) {
  // The ordering cases below are written against this version.
  EXPECT_EQ(CURRENT_VERSION, "0.1.2");
}

TEST(Version, TextsReadAsNumbers) {
  const struct {
    const char* text;
    VersionValue value;
  } cases[] = {
      {"0.1.10", {0, 1, 10}},
      {"1..2", {1, 0, 2}},
      {"2.0-beta", {2, 0}},
      {"v1.2", {0, 2}},
      {"", {0}},
      {" \t0.1.3\n", {0, 1, 3}},
      {"+1.+2", {1, 2}},
      {"++1", {0}},
      {"-1.2", {0, 2}},
      {"1 .2", {0, 2}},
      {".", {0, 0}},
      {"1.", {1, 0}},
      {"4294967295", {4294967295u}},
      {"4294967296.1", {0, 1}},  // over 32 bits: not such a number
      {"0x10", {0}},
      {"007.08", {7, 8}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_version(c.text), c.value) << '"' << c.text << '"';
}

TEST(Version, NewerThanTheProgram) {
  const struct {
    const char* text;
    bool newer;
  } cases[] = {
      {"0.1.3", true},     {"0.2", true},     {"0.1.2.1", true}, {"1", true},
      {"v0.2", true},      {"0.1.2.0", true}, {"1..2", true},    {" 0.1.3 ", true},
      {"0.1.10", true},    {"0.1.2", false},  {"0.1.1", false},  {"0.0.9", false},
      {"2.0-beta", true},  {"", false},       {"0.1", false},    {"v9", false},
      {" 0.1.2\n", false}, {"0.1.+2", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_newer(c.text), c.newer) << '"' << c.text << '"';
}

TEST(Version, OrderingIsPartByPartAndTheLongerPrefixWins) {
  EXPECT_TRUE(is_newer("1.10", "1.9"));
  EXPECT_FALSE(is_newer("1.9", "1.10"));
  EXPECT_TRUE(is_newer("1.0.0", "1.0"));
  EXPECT_FALSE(is_newer("1.0", "1.0.0"));
  EXPECT_FALSE(is_newer("1.0", "1.0"));
}

}  // namespace
