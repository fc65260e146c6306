// Version texts as the service announces them, and their order against this program's version.

#include <gtest/gtest.h>

#include "support/versions.h"
#include "update/version.h"

namespace {

TEST(Version, TheProgramCarriesTheBuildsVersion) {
  // The version compiled into the program must equal the one the build passes in.
  EXPECT_EQ(CURRENT_VERSION, KESTROW_PROJECT_VERSION);
}

// Parts are split on '.', and surrounding whitespace is ignored. A part is read as decimal with an
// optional single '+', and leading zeros are fine. An empty part, a minus, a second '+', an inner
// space, a letter prefix, or a value over 32 bits reads as 0. "2.0-beta" gives {2, 0}, and "0x10"
// gives 0.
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

// The one-argument form compares against the program's version; padding around the text does not
// change the result.
TEST(Version, NewerThanTheProgram) {
  const std::string v = program_version();
  const struct {
    std::string text;
    bool newer;
  } cases[] = {
      {next_patch_version(), true},
      {next_minor_version(), true},
      {next_major_version(), true},
      {v + ".1", true},
      {v + ".0", true},  // longer, though equal in every part both have
      {" " + next_patch_version() + " ", true},
      {v, false},
      {" " + v + "\n", false},
      {previous_version(), false},
      {"", false},
      {"v" + next_major_version(), false},  // with its "v", the first part reads as 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_newer(c.text), c.newer) << '"' << c.text << '"';
}

// Parts compare as numbers, so 1.10 beats 1.9. When every shared part is equal, the longer one
// wins. "0.1.+2" reads as 0.1.2 and "2.0-beta" as 2.0, so neither is newer than its equal.
TEST(Version, OrderingIsPartByPartAndTheLongerPrefixWins) {
  const struct {
    const char* candidate;
    const char* than;
    bool newer;
  } cases[] = {
      {"1.10", "1.9", true},      {"1.9", "1.10", false},      {"1.0.0", "1.0", true},
      {"1.0", "1.0.0", false},    {"1.0", "1.0", false},       {"0.1.10", "0.1.2", true},
      {"0.1.3", "0.1.2", true},   {"0.2", "0.1.2", true},      {"0.1.2.1", "0.1.2", true},
      {"1", "0.1.2", true},       {"v0.2", "0.1.2", true},     {"0.1.2.0", "0.1.2", true},
      {"1..2", "0.1.2", true},    {"2.0-beta", "0.1.2", true}, {"0.1.1", "0.1.2", false},
      {"0.0.9", "0.1.2", false},  {"0.1", "0.1.2", false},     {"v9", "0.1.2", false},
      {"0.1.+2", "0.1.2", false}, {"0.1.+3", "0.1.2", true},   {"", "0", false},
      {"2.0-beta", "2.0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_newer(c.candidate, c.than), c.newer) << c.candidate << " against " << c.than;
}

}  // namespace
