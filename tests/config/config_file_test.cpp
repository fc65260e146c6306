/*
 * Tests fix how settings are kept as JSON. They check the exact bytes `encode_config` writes, how
 * `decode_config` fills absent members from the defaults and reads an older positional array form,
 * and which inputs make the whole file count as damaged. Further tests run `Config::load` and
 * `Config::save` inside a temporary home and check several things: where the data folder lies,
 * that a damaged or unencodable setting leaves config.json as it was, and that no config.json.tmp
 * remains. The last test checks that `ConfigWriter` ends with the settings it was handed last on
 * disk, including those handed over just before it is destroyed.
 */
#include <gtest/gtest.h>

#include "api/base_url.h"
#include "api/json_depth.h"
#include "config/config.h"
#include "config/config_writer.h"
#include "config/data_dir.h"
#include "support/table_case.h"
#include "support/temp_dir.h"

namespace {

using table_case::PrintTo;

using namespace std::string_literals;

// Builds the expected settings for a table row as the defaults with only the fields that row's
// JSON sets changed, so each row states just its difference. The captureless lambdas in the table
// convert to this plain function pointer.
Config defaults_with(void (*change)(Config&)) {
  Config c = default_config();
  change(c);
  return c;
}

// Members come in a fixed order with two-space indentation, and an unset `games_dir` or
// `paused_until` is written as null rather than left out, so every member is present.
TEST(ConfigFile, DefaultsAreWrittenAsElevenExactLines) {
  const auto bytes = encode_config(default_config());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes,
            "{\n"
            "  \"games_dir\": null,\n"
            "  \"sync_personal\": true,\n"
            "  \"contribute_anonymous\": false,\n"
            "  \"auto_sync\": false,\n"
            "  \"consent_shown\": false,\n"
            "  \"start_with_windows\": false,\n"
            "  \"close_to_tray\": true,\n"
            "  \"notify_problems\": true,\n"
            "  \"paused_until\": null\n"
            "}");
}

// The pause is stored as a whole count of seconds, and the search text also checks that it is the
// last member, followed directly by a newline and the closing brace.
TEST(ConfigFile, APauseIsWrittenAsSecondsAndReadBack) {
  Config c = default_config();
  c.paused_until = 1765000000;
  const auto bytes = encode_config(c);
  ASSERT_TRUE(bytes);
  EXPECT_NE(bytes->find("\"paused_until\": 1765000000\n}"), std::string::npos) << *bytes;
  auto back = decode_config(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->paused_until, c.paused_until);
}

// The quotes and the backslash in the path come out escaped, while the non-ASCII letter stays as
// its raw UTF-8 bytes; reading back gives an equal path.
TEST(ConfigFile, GamesDirIsWrittenAsUtf8AndEscaped) {
  Config c = default_config();
  c.games_dir = std::filesystem::path("/home/zoë/\"saves\"\\x");
  const auto bytes = encode_config(c);
  ASSERT_TRUE(bytes);
  EXPECT_NE(bytes->find("\"games_dir\": \"/home/zoë/\\\"saves\\\"\\\\x\","), std::string::npos)
      << *bytes;
  auto back = decode_config(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->games_dir, c.games_dir);
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::optional<Config> expected;  // absent: the file counts as damaged
};

class ConfigDecode : public ::testing::TestWithParam<DecodeCase> {};

// Comparing `has_value` first stops a row whose accepted-or-damaged outcome is wrong before
// anything is dereferenced. Setting `base_url` to the built-in value leaves the comparison to the
// members a file can set.
TEST_P(ConfigDecode, GivesTheExpectedSettings) {
  const auto& c = GetParam();
  auto decoded = decode_config(c.bytes);
  ASSERT_EQ(decoded.has_value(), c.expected.has_value());
  if (decoded) {
    decoded->base_url = built_in_base_url();
    EXPECT_EQ(*decoded, *c.expected);
  }
}

Config defaults() {
  return default_config();
}

// Arrays nested `depth` deep, the innermost empty.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// In the array form, positions follow the order of the written members: `games_dir`,
// `sync_personal`, `contribute_anonymous`, `auto_sync`, `consent_shown`, `start_with_windows`,
// `close_to_tray`, `notify_problems`, `paused_until`. A shorter array leaves the later members at
// their defaults, and ten elements is damage. A repeated unknown key is skipped, but a repeated
// known key is damage. An object around the extra value uses one level, so `max_json_depth` - 1
// arrays reach the limit exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigDecode,
    ::testing::Values(
        DecodeCase{"empty_object", "{}", defaults()},
        DecodeCase{"whitespace_around", " \n\t{}\r\n ", defaults()},
        DecodeCase{"only_auto_sync", R"({"auto_sync": true})",
                   defaults_with([](Config& c) { c.auto_sync = true; })},
        DecodeCase{"keys_in_any_order", R"({"close_to_tray": false, "games_dir": "/g"})",
                   defaults_with([](Config& c) {
                     c.close_to_tray = false;
                     c.games_dir = "/g";
                   })},
        DecodeCase{"unknown_key_with_nested_value",
                   R"({"extra": {"a": [1, {"b": null}]}, "consent_shown": true})",
                   defaults_with([](Config& c) { c.consent_shown = true; })},
        DecodeCase{"unknown_key_repeated", R"({"x": 1, "x": 2})", defaults()},
        DecodeCase{"empty_games_dir", R"({"games_dir": ""})",
                   defaults_with([](Config& c) { c.games_dir = std::filesystem::path(); })},
        DecodeCase{"array_of_two", "[null, false]",
                   defaults_with([](Config& c) { c.sync_personal = false; })},
        DecodeCase{"array_of_seven", R"(["/g", false, true, true, true, true, false])",
                   defaults_with([](Config& c) {
                     // Seven elements reach `close_to_tray`: here `sync_personal` is false, the
                     // next four are true, and `close_to_tray` is false.
                     c.games_dir = "/g";
                     c.sync_personal = false;
                     c.contribute_anonymous = c.auto_sync = c.consent_shown = true;
                     c.start_with_windows = true;
                     c.close_to_tray = false;
                   })},
        DecodeCase{"empty_array", "[]", defaults()},
        DecodeCase{"array_of_eight", "[null, true, true, true, true, true, true, false]",
                   defaults_with([](Config& c) {
                     // The eighth position is `notify_problems`, so its false turns problem
                     // notices off while `close_to_tray` stays true.
                     c.contribute_anonymous = c.auto_sync = c.consent_shown = true;
                     c.start_with_windows = true;
                     c.notify_problems = false;
                   })},
        DecodeCase{"array_of_nine", "[null, true, true, true, true, true, true, true, 1800000000]",
                   defaults_with([](Config& c) {
                     // The ninth position is `paused_until`, read as seconds just like the named
                     // member.
                     c.contribute_anonymous = c.auto_sync = c.consent_shown = true;
                     c.start_with_windows = true;
                     c.paused_until = 1800000000;
                   })},
        DecodeCase{"array_of_ten", "[null, true, true, true, true, true, true, true, null, true]",
                   std::nullopt},
        DecodeCase{"paused_until", R"({"paused_until": 1800000000})",
                   defaults_with([](Config& c) { c.paused_until = 1800000000; })},
        DecodeCase{"paused_until_null", R"({"paused_until": null, "auto_sync": true})",
                   defaults_with([](Config& c) { c.auto_sync = true; })},
        // Another program may write the time with a fraction, or a time before 1970.
        DecodeCase{"paused_until_with_a_fraction", R"({"paused_until": 1800000000.75})",
                   defaults_with([](Config& c) { c.paused_until = 1800000000; })},
        DecodeCase{"paused_until_before_1970", R"({"paused_until": -5, "auto_sync": true})",
                   defaults_with([](Config& c) { c.auto_sync = true; })},
        DecodeCase{"paused_until_huge", R"({"paused_until": 1e300})", defaults()},
        DecodeCase{"string_for_paused_until", R"({"paused_until": "18:30"})", std::nullopt},
        DecodeCase{"boolean_for_paused_until", R"({"paused_until": true})", std::nullopt},
        // A file from before the notification switch existed keeps its settings and has it on.
        DecodeCase{"older_file_without_notify_problems",
                   "{\n  \"games_dir\": null,\n  \"sync_personal\": true,\n"
                   "  \"contribute_anonymous\": false,\n  \"auto_sync\": true,\n"
                   "  \"consent_shown\": true,\n  \"start_with_windows\": false,\n"
                   "  \"close_to_tray\": false\n}",
                   defaults_with([](Config& c) {
                     c.auto_sync = c.consent_shown = true;
                     c.close_to_tray = false;
                   })},
        DecodeCase{"notify_problems_off", R"({"notify_problems": false})",
                   defaults_with([](Config& c) { c.notify_problems = false; })},
        DecodeCase{"string_for_notify_problems", R"({"notify_problems": "no"})", std::nullopt},
        DecodeCase{"string_for_boolean", R"({"auto_sync": "true", "sync_personal": false})",
                   std::nullopt},
        DecodeCase{"number_for_boolean", R"({"auto_sync": 1})", std::nullopt},
        DecodeCase{"number_for_games_dir", R"({"games_dir": 5})", std::nullopt},
        DecodeCase{"known_key_twice", R"({"auto_sync": true, "auto_sync": true})", std::nullopt},
        DecodeCase{"trailing_text", R"({"auto_sync": true} x)", std::nullopt},
        DecodeCase{"two_values", "{} {}", std::nullopt},
        DecodeCase{"truncated", R"({"auto_sync": tr)", std::nullopt},
        DecodeCase{"empty_file", "", std::nullopt},
        DecodeCase{"top_level_string", R"("config")", std::nullopt},
        DecodeCase{"invalid_utf8", "{\"games_dir\": \"/a\xff\"}", std::nullopt},
        DecodeCase{"deep_nesting", std::string(100000, '['), std::nullopt},
        DecodeCase{"nesting_at_the_limit",
                   R"({"extra": )" + nested_arrays(max_json_depth - 1) + "}", defaults()},
        DecodeCase{"nesting_one_deeper", R"({"extra": )" + nested_arrays(max_json_depth) + "}",
                   std::nullopt},
        // Only whitespace may surround the value: a NUL byte does not end the file early, and a
        // byte-order mark is not whitespace.
        DecodeCase{"nul_then_more_text", "{\"auto_sync\": true}\0{\"x\": 1}"s, std::nullopt},
        DecodeCase{"nul_at_the_end", "{\"auto_sync\": true}\0"s, std::nullopt},
        DecodeCase{"nul_inside_text", "{\"games_dir\": \"/a\0b\"}"s, std::nullopt},
        DecodeCase{"byte_order_mark", "\xEF\xBB\xBF{\"auto_sync\": true}", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// `XDG_CONFIG_HOME`, when set, decides the folder directly. With it unset, the folder falls under
// `HOME`/.config. Either way the last part is Kestrow. Each `ScopedEnv` lasts only to the closing
// brace of its block.
TEST(ConfigFile, DataFolderFollowsTheConfigHomeAndFallsBackToTheCurrentFolder) {
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(data_dir(), std::filesystem::path("/somewhere/config/Kestrow"));
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(data_dir(), std::filesystem::path("/home/someone/.config/Kestrow"));
  }
}

// Loading with no file yields the defaults and creates no folder. Only a save creates the data
// folder together with any missing parents.
TEST(ConfigFile, LoadGivesDefaultsWithoutAFileAndSaveCreatesTheFolders) {
  TempHome home;
  EXPECT_EQ(Config::load(), default_config());
  EXPECT_FALSE(std::filesystem::exists(data_dir()));

  Config c = default_config();
  c.auto_sync = true;
  c.games_dir = home.home() / "my saves";
  Config::save(c);
  EXPECT_TRUE(std::filesystem::exists(home.config_home() / "Kestrow" / "config.json"));
  EXPECT_FALSE(std::filesystem::exists(home.config_home() / "Kestrow" / "config.json.tmp"));
  EXPECT_EQ(Config::load(), c);
}

// A `base_url` member in the file is passed over, while the members beside it, such as
// `auto_sync`, are still read.
TEST(ConfigFile, BaseUrlIsNeverReadFromTheFile) {
  TempHome home;
  write_file(data_dir() / "config.json",
             R"({"base_url": "http://evil.example", "auto_sync": true})");
  const Config c = Config::load();
  EXPECT_EQ(c.base_url, built_in_base_url());
  EXPECT_TRUE(c.auto_sync);
}

// A known key given twice makes the file damaged. Load then falls back to the defaults without
// rewriting the file, so its bytes stay for inspection.
TEST(ConfigFile, DamagedFileLoadsDefaultsAndIsLeftUntouched) {
  TempHome home;
  const std::string damaged = R"({"auto_sync": true, "auto_sync": false})";
  write_file(data_dir() / "config.json", damaged);
  EXPECT_EQ(Config::load(), default_config());
  EXPECT_EQ(read_file(data_dir() / "config.json"), damaged);
}

// A path whose bytes are not valid UTF-8 cannot be encoded, so `encode_config` gives nothing. The
// save then writes no temporary file and leaves the previous config.json byte for byte.
TEST(ConfigFile, InvalidUtf8GamesDirWritesNothing) {
  TempHome home;
  Config first = default_config();
  first.auto_sync = true;
  Config::save(first);
  const std::string before = read_file(data_dir() / "config.json");

  Config bad = default_config();
  bad.games_dir = std::filesystem::path("/saves/\xff\xfe");
  EXPECT_FALSE(encode_config(bad));
  Config::save(bad);
  EXPECT_EQ(read_file(data_dir() / "config.json"), before);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "config.json.tmp"));
}

// A config.json.tmp left by an interrupted save does not block the next save; it is written over
// and is gone afterwards.
TEST(ConfigFile, AStrayTempFileIsOverwritten) {
  TempHome home;
  write_file(data_dir() / "config.json.tmp", "half a file");
  Config c = default_config();
  c.close_to_tray = false;
  Config::save(c);
  EXPECT_EQ(Config::load(), c);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "config.json.tmp"));
}

}  // namespace

// Fifty saves in quick succession are handed to one writer, and `flush` is needed before the file
// can be checked.
TEST(ConfigWriter, TheLastSettingsHandedOverAreTheOnesOnDisk) {
  TempHome home;
  auto version = [](int n) {
    Config c = default_config();
    c.games_dir = std::filesystem::path("/saves") / std::to_string(n);
    return c;
  };
  {
    ConfigWriter writer;
    for (int n = 0; n < 50; ++n)
      writer.save(version(n));
    writer.flush();
    EXPECT_EQ(Config::load(), version(49));

    // Settings changed just before quitting are still written when the writer goes.
    writer.save(version(50));
    // These two saves are never flushed; the writer's destruction at the closing brace is what
    // puts version 51 on disk.
    writer.save(version(51));
  }
  EXPECT_EQ(Config::load(), version(51));
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "config.json.tmp"));
}
