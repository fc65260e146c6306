// config.json and cache.json where Windows keeps per-user settings: the roaming application-data
// folder of the prefix.

#include <gtest/gtest.h>

#include "config/cache.h"
#include "config/config.h"
#include "config/data_dir.h"
#include "platform/filesystem.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "support/temp_dir.h"
#include "windows/roaming_folder.h"

namespace {

using namespace std::string_literals;

class RoamingDataFolder : public ::testing::Test {
 protected:
  // Built for each test before its body runs and destroyed after it; the tests below expect
  // data_dir() to be absent when they start, as the config round trip checks first.
  SetAside data_{data_dir()};
};

TEST_F(RoamingDataFolder, IsKestrowInsideTheRoamingFolder) {
  const auto roaming = platform::roaming_data_folder();
  ASSERT_TRUE(roaming);
  EXPECT_TRUE(platform::is_existing_folder(*roaming));
  // The known folder handed back must be the one whose last component is Roaming, and the
  // program's folder is Kestrow directly inside it.
  EXPECT_EQ(roaming->filename(), L"Roaming");
  EXPECT_EQ(data_dir(), *roaming / L"Kestrow");
}

TEST_F(RoamingDataFolder, ConfigRoundTripsWithAWindowsGamesFolder) {
  // With nothing on disk, loading yields the defaults and does not create the folder.
  EXPECT_EQ(Config::load(), default_config());
  EXPECT_FALSE(std::filesystem::exists(data_dir()));

  Config config = default_config();
  config.games_dir = platform::path_from_utf8("D:\\Spiele\\Zoë's \"saves\"");
  config.auto_sync = true;
  config.start_with_windows = true;
  Config::save(config);

  // Backslashes are escaped as JSON wants, other characters written as UTF-8.
  const std::string written = read_file(data_dir() / "config.json");
  // The raw string is the file's text: each backslash of the path appears doubled and each quote
  // as \", while ë stays as UTF-8. The trailing comma means another key follows games_dir.
  EXPECT_NE(written.find(R"("games_dir": "D:\\Spiele\\Zoë's \"saves\"",)"), std::string::npos)
      << written;
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "config.json.tmp"));
  EXPECT_EQ(Config::load(), config);
}

TEST_F(RoamingDataFolder, AGamesFolderThatIsNoValidUnicodeWritesNothing) {
  Config::save(default_config());
  const std::string before = read_file(data_dir() / "config.json");
  Config config = default_config();
  // 0xD800 with no low surrogate after it cannot be turned into UTF-8, so the save gives up:
  // config.json keeps its earlier bytes and no temporary file remains.
  config.games_dir = std::filesystem::path(L"C:\\saves\xD800x");  // a lone surrogate
  Config::save(config);
  EXPECT_EQ(read_file(data_dir() / "config.json"), before);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "config.json.tmp"));
}

TEST_F(RoamingDataFolder, ADamagedFileLoadsDefaultsAndIsLeftAlone) {
  // auto_sync holds a string where a boolean is expected; loading falls back to the defaults and
  // does not rewrite the file.
  write_file(data_dir() / "config.json", R"({"auto_sync": "yes"})");
  EXPECT_EQ(Config::load(), default_config());
  EXPECT_EQ(read_file(data_dir() / "config.json"), R"({"auto_sync": "yes"})");
  // A cache cut off mid-array loads as a cache with no entries.
  write_file(data_dir() / "cache.json", "{\"files\": [");
  EXPECT_TRUE(Cache::load().files.empty());
}

TEST_F(RoamingDataFolder, AStrayTemporaryFileIsOverwritten) {
  // Leftover text in the temporary name must not stop the save or end up in config.json.
  write_file(data_dir() / "config.json.tmp", "half a file");
  Config config = default_config();
  config.close_to_tray = false;
  Config::save(config);
  EXPECT_EQ(Config::load(), config);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "config.json.tmp"));
}

TEST_F(RoamingDataFolder, CacheRoundTripsWithWindowsSavePaths) {
  EXPECT_TRUE(Cache::load().files.empty());
  Cache cache;
  const std::filesystem::path save = platform::path_from_utf8("C:\\Users\\zoë\\Documents\\Ça.fm");
  // The later find by the plain UTF-8 string succeeds, so cache_key of this path yields that same
  // text.
  FileEntry& entry = cache.entry(cache_key(save));
  entry.size = 1234;
  entry.mtime = 1'700'000'000;
  entry.synced_mtime = 1'700'000'000;
  // An arbitrary JSON summary with non-ASCII values must survive the save and load unchanged.
  entry.summary = nlohmann::json::parse(R"({"save_id": 7, "club": "Åsane"})");
  Cache::save(cache);
  EXPECT_EQ(Cache::load(), cache);
  EXPECT_NE(cache.find("C:\\Users\\zoë\\Documents\\Ça.fm"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "cache.json.tmp"));
}

// The rename over cache.json fails when a folder with something in it stands in its place: the
// temporary file is removed and nothing else changes.
TEST_F(RoamingDataFolder, AFailedReplaceLeavesNoTemporaryFileAndChangesNothing) {
  // Writing a file inside creates a non-empty folder named cache.json.
  write_file(data_dir() / "cache.json" / "inside", "kept");
  Cache cache;
  cache.entry("C:\\g\\a.fm").size = 1;
  const auto failure =
      platform::replace_file_explained(data_dir(), "cache.json", encode_cache(cache));
  ASSERT_TRUE(failure);
  // The failure text carries the system's error code.
  EXPECT_NE(failure->find("(os error "), std::string::npos) << *failure;
  // Save reports nothing here; its only visible effects are checked below.
  Cache::save(cache);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "cache.json.tmp"));
  EXPECT_EQ(read_file(data_dir() / "cache.json" / "inside"), "kept");
}

TEST_F(RoamingDataFolder, ReplacementAndWholeFileReads) {
  ASSERT_TRUE(platform::create_folders(data_dir() / "deeper" / "still"));
  ASSERT_TRUE(platform::replace_file(data_dir(), "config.json", "old"));
  // A second replace over an existing file succeeds and leaves only the new content.
  ASSERT_TRUE(platform::replace_file(data_dir(), "config.json", "new content"));
  EXPECT_EQ(platform::read_whole_file(data_dir() / "config.json"), "new content");
  // "new content" is 11 bytes, so a 3-byte limit yields no value instead of a shortened read.
  EXPECT_FALSE(platform::read_whole_file(data_dir() / "config.json", 3));  // over the limit
  EXPECT_FALSE(platform::read_whole_file(data_dir()));                     // a folder
  EXPECT_FALSE(platform::read_whole_file(data_dir() / "missing.json"));
}

}  // namespace
