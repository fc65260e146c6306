/*
 * Checks how saves are recognised and listed: a name counts as a save by its extension, the
 * listing scans only the top level of each scan-list folder, sorts newest first, and keeps raw
 * path bytes for cache lookup while cleaning the shown name. It also checks how the configured
 * games folder is added to the scan list.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "config/cache.h"
#include "config/save_listing.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// File names of the listed saves, in listing order, so the expected order can be compared
// directly.
std::vector<std::string> names(const std::vector<SaveFile>& saves) {
  std::vector<std::string> out;
  for (const auto& s : saves)
    out.push_back(fs::path(s.path).filename().string());
  return out;
}

TEST(SaveListing, ExtensionMatching) {
  struct Case {
    const char* name;
    bool save;
  };
  for (const Case& c :
       {Case{"Career.fm", true}, Case{"Career.FM", true}, Case{"x.Fm", true}, Case{"a.b.fm", true},
        Case{"Backup.fm.bak", false}, Case{".fm", false}, Case{"fm", false},
        Case{"Career.fmx", false}, Case{"Career.", false}, Case{"..fm", true}}) {
    // The extension match ignores case, a name with nothing before the extension does not count,
    // and "..fm" has "." before its extension, so it counts.
    EXPECT_EQ(is_save_name(c.name), c.save) << c.name;
  }
}

TEST(SaveListing, ListsSavesDirectlyInsideNewestFirst) {
  TempDir dir;
  const fs::path g = dir / "games";
  // The third argument sets the modification time, so the expected order follows 3000, 2000 and
  // 1000.
  write_file(g / "Career.fm", "12345", 1000);
  write_file(g / "Career.FM", "1", 3000);
  write_file(g / "Backup.fm.bak", "x", 5000);
  write_file(g / ".fm", "x", 5000);
  // Files in subfolders are not listed, nor are backups or a bare ".fm"; the folder y.fm is
  // listed.
  write_file(g / "old" / "x.fm", "x", 5000);
  fs::create_directories(g / "y.fm");
  // Gives the y.fm folder time 2000, so it sorts between the two Career saves.
  struct timespec t[2] = {{2000, 0}, {2000, 0}};
  ::utimensat(AT_FDCWD, (g / "y.fm").c_str(), t, 0);

  const auto saves = list_saves({g});
  EXPECT_EQ(names(saves), (std::vector<std::string>{"Career.FM", "y.fm", "Career.fm"}));
  ASSERT_EQ(saves.size(), 3u);
  // The size 5 is the length of "12345", and the name is the file name without its extension.
  EXPECT_EQ(saves[2], (SaveFile{g / "Career.fm", "Career", 5, 1000}));
  EXPECT_EQ(saves[1].name, "y");
}

TEST(SaveListing, EqualTimesKeepScanListOrder) {
  TempDir dir;
  write_file(dir / "b" / "first.fm", "", 500);
  write_file(dir / "a" / "second.fm", "", 500);
  write_file(dir / "a" / "newer.fm", "", 600);
  // Both first.fm and second.fm have time 500, and they keep the order of their folders in the
  // scan list, b before a.
  EXPECT_EQ(names(list_saves({dir / "b", dir / "a"})),
            (std::vector<std::string>{"newer.fm", "first.fm", "second.fm"}));
}

TEST(SaveListing, MissingFoldersAndOldTimesAreQuiet) {
  TempDir dir;
  write_file(dir / "g" / "ancient.fm", "");
  // Sets a time before the epoch, which the listing reports as 0.
  struct timespec t[2] = {{-100, 0}, {-100, 0}};
  ::utimensat(AT_FDCWD, (dir / "g" / "ancient.fm").c_str(), t, 0);
  // The missing folder is skipped without an error.
  const auto saves = list_saves({dir / "missing", dir / "g"});
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].mtime, 0u);
}

TEST(SaveListing, InvalidBytesInNamesAreReplaced) {
  TempDir dir;
  write_file(dir / "g" / "Car\xffrer.fm", "");
  const auto saves = list_saves({dir / "g"});
  ASSERT_EQ(saves.size(), 1u);
  // The invalid byte in the displayed name becomes U+FFFD, while the path keeps the original byte
  // so the file can still be opened.
  EXPECT_EQ(saves[0].name, "Car\xEF\xBF\xBDrer");
  EXPECT_EQ(saves[0].path, dir / "g" / "Car\xffrer.fm");
}

// A listed save carries its cache key ready-made; it must find the entry that the sync job files
// under the save's path text, also when the name is not valid text.
TEST(SaveListing, SavesFindTheirCacheEntries) {
  TempDir dir;
  write_file(dir / "g" / "Car\xffrer.fm", "");
  write_file(dir / "g" / "Plain.fm", "");
  write_file(dir / "f\xfe" / "In odd folder.fm", "");
  Cache cache;
  for (const char* name : {"Car\xffrer.fm", "Plain.fm"})
    cache.entry(cache_key(dir / "g" / name)).error = name;
  cache.entry(cache_key(dir / "f\xfe" / "In odd folder.fm")).error = "In odd folder.fm";
  // The folders as the scan list may spell them: with a trailing separator, or with bytes that
  // are not valid text.
  const fs::path trailing = dir.path().native() + "/g/";
  const auto saves = list_saves({trailing, dir / "f\xfe"});
  ASSERT_EQ(saves.size(), 3u);
  for (const SaveFile& save : saves) {
    const FileEntry* found = cache.find(save.path_key());
    ASSERT_NE(found, nullptr) << save.name;
    const fs::path path(save.path);
    EXPECT_EQ(path.parent_path() / *found->error, path);
    // The ready-made key must match path_key of the same path.
    EXPECT_EQ(save.path_key(), path_key(path));
    EXPECT_EQ(save.path, (path.parent_path() / path.filename()).native());
  }
  // A save that has no entry in the cache finds nothing.
  EXPECT_EQ(cache.find(SaveFile(dir / "g" / "Other.fm", "Other", 1, 1).path_key()), nullptr);
}

TEST(ScanList, GamesDirIsAddedOnceWhenItExists) {
  TempDir dir;
  fs::create_directories(dir / "found");
  fs::create_directories(dir / "mine");
  fs::create_directory_symlink(dir / "found", dir / "link");
  const std::vector<fs::path> discovered{dir / "found"};

  // Without a games dir, the discovered list is returned unchanged.
  EXPECT_EQ(scan_list(discovered, std::nullopt), discovered);
  EXPECT_EQ(scan_list(discovered, dir / "mine"),
            (std::vector<fs::path>{dir / "found", dir / "mine"}));
  // A link to an already discovered folder, a missing folder and an empty path are not added.
  EXPECT_EQ(scan_list(discovered, dir / "link"), discovered);
  EXPECT_EQ(scan_list(discovered, dir / "missing"), discovered);
  EXPECT_EQ(scan_list(discovered, fs::path()), discovered);
  EXPECT_EQ(scan_list({}, dir / "mine"), std::vector<fs::path>{dir / "mine"});
}

}  // namespace
