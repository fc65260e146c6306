// Saves as a Windows folder listing reports them: names, sizes and times from the enumeration,
// extensions matched without regard to case, nothing below the folder; and saves whose path is
// longer than the old limit of 260 characters.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "config/cache.h"
#include "config/save_listing.h"
#include "platform/file_reader.h"
#include "platform/filesystem.h"
#include "platform/mapped_file.h"
#include "platform/text.h"
#include "platform/windows/long_path.h"
#include "support/temp_dir.h"
#include "worker/sync_job.h"

namespace {

std::vector<std::string> names_of(const std::vector<SaveFile>& saves) {
  std::vector<std::string> names;
  for (const auto& save : saves)
    names.push_back(platform::path_to_text(std::filesystem::path(save.path).filename()));
  return names;
}

TEST(WindowsListing, SavesWithTheirSizesAndTimesNewestFirst) {
  TempDir dir;
  write_file(dir / "Career.fm", std::string(1000, 'x'), 1'700'000'300);
  write_file(dir / "Upper.FM", std::string(10, 'x'), 1'700'000'200);
  write_file(dir / "Mixed.Fm", "", 1'700'000'100);
  write_file(dir / "Backup.fm.bak", "x", 1'700'000'400);
  write_file(dir / ".fm", "x", 1'700'000'500);
  write_file(dir / "old" / "x.fm", "x", 1'700'000'600);

  const auto saves = list_saves({dir.path()});
  EXPECT_EQ(names_of(saves), (std::vector<std::string>{"Career.fm", "Upper.FM", "Mixed.Fm"}));
  ASSERT_EQ(saves.size(), 3u);
  EXPECT_EQ(saves[0].size, 1000u);
  EXPECT_EQ(saves[0].mtime, 1'700'000'300u);
  EXPECT_EQ(saves[0].name, "Career");
  EXPECT_EQ(saves[0].path, dir / "Career.fm");
  EXPECT_EQ(saves[1].size, 10u);
  EXPECT_EQ(saves[2].size, 0u);

  // A folder named like a save is listed like one, with the time the listing gives it (now).
  std::filesystem::create_directory(dir / "y.fm");
  const auto with_folder = list_saves({dir.path()});
  ASSERT_EQ(with_folder.size(), 4u);
  EXPECT_EQ(with_folder[0].path, dir / "y.fm");
  EXPECT_GT(with_folder[0].mtime, 1'700'000'300u);
}

TEST(WindowsListing, NamesOutsideAsciiBecomeUtf8) {
  TempDir dir;
  const std::filesystem::path name = platform::path_from_utf8("Ça va ✓ 🏆.fm");
  write_file(dir / name, "x", 1'700'000'000);
  const auto saves = list_saves({dir.path()});
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].name, "Ça va ✓ 🏆");
  EXPECT_EQ(saves[0].path, dir / name);
  EXPECT_EQ(saves[0].path_key().text, platform::path_to_text(dir.path()) + "\\Ça va ✓ 🏆.fm");
}

TEST(WindowsListing, EntriesCarryTheListingsOwnSizeAndTime) {
  TempDir dir;
  write_file(dir / "a.fm", std::string(4096, 'a'), 1'600'000'000);
  write_file(dir / "b.txt", "bb", 0);
  std::filesystem::create_directory(dir / "sub");
  auto entries = platform::list_folder(dir.path());
  std::sort(entries.begin(), entries.end(),
            [](const auto& x, const auto& y) { return x.name < y.name; });
  ASSERT_EQ(entries.size(), 3u);  // no "." or ".."
  EXPECT_EQ(entries[0].name, L"a.fm");
  EXPECT_EQ(entries[0].size, 4096u);
  EXPECT_EQ(entries[0].mtime, 1'600'000'000u);
  EXPECT_EQ(entries[1].name, L"b.txt");
  EXPECT_EQ(entries[1].size, 2u);
  EXPECT_EQ(entries[2].name, L"sub");

  // The same size and time as asking the file itself.
  const auto stamp = platform::file_stamp(dir / "a.fm");
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->size, entries[0].size);
  EXPECT_EQ(stamp->mtime, entries[0].mtime);
}

TEST(WindowsListing, TimesBefore1970AreZero) {
  TempDir dir;
  write_file(dir / "old.fm", "x");
  // 1960-01-01, which Windows file times can hold.
  const std::chrono::sys_seconds sixties{std::chrono::seconds(-315'619'200)};
  std::error_code ec;
  std::filesystem::last_write_time(dir / "old.fm", std::chrono::file_clock::from_sys(sixties), ec);
  ASSERT_FALSE(ec) << ec.message();
  const auto entries = platform::list_folder(dir.path());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].mtime, 0u);
}

TEST(WindowsListing, MissingAndUnnamedFoldersGiveNothing) {
  TempDir dir;
  EXPECT_TRUE(platform::list_folder(dir / "missing").empty());
  EXPECT_TRUE(platform::list_folder({}).empty());
  EXPECT_TRUE(platform::list_folder(std::filesystem::path(std::wstring(L"C:\\x\0y", 6))).empty());
  write_file(dir / "file", "x");
  EXPECT_TRUE(platform::list_folder(dir / "file").empty());
}

// The game goes on writing, renaming and deleting its save while a piece of it is read.
TEST(WindowsListing, AnOpenSaveStaysOpenToOtherPrograms) {
  TempDir dir;
  write_file(dir / "Career.fm", "0123456789", 1'700'000'000);
  auto opened = platform::ReadOnlyFile::open(dir / "Career.fm");
  ASSERT_TRUE(std::holds_alternative<platform::ReadOnlyFile>(opened))
      << std::get<std::string>(opened);
  const auto& file = std::get<platform::ReadOnlyFile>(opened);

  char piece[4] = {};
  EXPECT_FALSE(file.read_exact(3, piece));
  EXPECT_EQ(std::string(piece, 4), "3456");
  EXPECT_EQ(file.read_exact(8, piece), "unexpected end of file");
  const auto stamp = file.stamp();
  ASSERT_TRUE(std::holds_alternative<platform::FileStamp>(stamp));
  EXPECT_EQ(std::get<platform::FileStamp>(stamp).size, 10u);
  EXPECT_EQ(std::get<platform::FileStamp>(stamp).mtime, 1'700'000'000u);

  std::error_code ec;
  write_file(dir / "Career.fm", "abcdefghijkl");  // written over while open
  EXPECT_FALSE(file.read_exact(0, piece));
  EXPECT_EQ(std::string(piece, 4), "abcd");
  std::filesystem::rename(dir / "Career.fm", dir / "Renamed.fm", ec);
  EXPECT_FALSE(ec) << ec.message();
  std::filesystem::remove(dir / "Renamed.fm", ec);
  EXPECT_FALSE(ec) << ec.message();

  const auto missing = platform::ReadOnlyFile::open(dir / "Career.fm");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_NE(std::get<std::string>(missing).find("(os error 2)"), std::string::npos)
      << std::get<std::string>(missing);
}

// A folder nested six levels deep in names of some forty characters each.
std::filesystem::path deep_below(const std::filesystem::path& top) {
  std::filesystem::path deep = top;
  for (int level = 0; level < 6; ++level)
    deep /= L"A folder name of some forty characters " + std::to_wstring(level);
  return deep;
}

TEST(WindowsLongPaths, SavesBeyond260CharactersAreListedReadAndWritten) {
  TempDir dir;
  const std::filesystem::path deep = deep_below(dir.path());
  ASSERT_TRUE(platform::create_folders(deep));
  EXPECT_TRUE(platform::is_existing_folder(deep));
  const std::filesystem::path save = deep / L"Career.fm";
  ASSERT_GT(save.native().size(), 260u);
  ASSERT_EQ(platform::write_new_file(save, "0123456789"), std::nullopt);

  const auto saves = list_saves({deep});
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].path, save);
  EXPECT_EQ(saves[0].size, 10u);
  const auto stamp = platform::file_stamp(save);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->size, 10u);

  {
    auto opened = platform::ReadOnlyFile::open(save);
    ASSERT_TRUE(std::holds_alternative<platform::ReadOnlyFile>(opened))
        << std::get<std::string>(opened);
    char piece[4] = {};
    EXPECT_FALSE(std::get<platform::ReadOnlyFile>(opened).read_exact(6, piece));
    EXPECT_EQ(std::string(piece, 4), "6789");
    const auto mapped = platform::MappedFile::open(save, 100);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->bytes(), "0123456789");
  }

  EXPECT_TRUE(platform::replace_file(deep, "cache.json", "{}"));
  EXPECT_EQ(platform::read_whole_file(deep / L"cache.json", 100), "{}");
  // The path as people know it, without the long form's prefix. (Wine's GetFinalPathNameByHandleW
  // gives up beyond MAX_PATH characters, so there it finds none.)
  if (const auto canonical = platform::canonical_path(save)) {
    EXPECT_EQ(*canonical, save);
  }
  EXPECT_TRUE(platform::remove_file(save));
  EXPECT_FALSE(platform::file_stamp(save));
}

TEST(WindowsLongPaths, AreHandedToTheSystemInTheirLiteralForm) {
  std::wstring folders;
  for (int i = 0; i < 30; ++i)
    folders += L"abcdefghi\\";
  const std::wstring long_drive = L"C:\\" + folders + L"save.fm";
  const std::wstring long_unc = L"\\\\server\\share\\" + folders + L"save.fm";
  std::wstring slashes = L"C:/" + folders + L"skip/../save.fm";
  std::replace(slashes.begin(), slashes.end(), L'\\', L'/');
  const struct Case {
    std::wstring given;
    std::wstring handed_over;
  } cases[] = {
      {L"C:\\Users\\ana\\games\\Career.fm", L"C:\\Users\\ana\\games\\Career.fm"},
      {long_drive, L"\\\\?\\" + long_drive},
      {slashes, L"\\\\?\\" + long_drive},  // normalized first: the long form is taken literally
      {long_unc, L"\\\\?\\UNC\\server\\share\\" + folders + L"save.fm"},
      {L"\\\\?\\" + long_drive, L"\\\\?\\" + long_drive},  // already in that form
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::windows::system_path(c.given), c.handed_over) << c.given.size();
}

// A save whose data lives only in the cloud (a synced folder's "online-only" file) is listed as
// such and never opened nor read: reading any of it would fetch the whole save. Once its data is
// kept on this computer again it is a save like any other.
TEST(WindowsListing, AnOnlineOnlySaveIsListedAsSuchAndNeverRead) {
  TempDir dir;
  write_file(dir / "Cloud.fm", "0123456789", 1'700'000'100);
  write_file(dir / "Local.fm", "0123456789", 1'700'000'000);
  const std::filesystem::path cloud = dir / "Cloud.fm";
  ASSERT_TRUE(::SetFileAttributesW(cloud.c_str(), FILE_ATTRIBUTE_OFFLINE));
  if ((::GetFileAttributesW(cloud.c_str()) & FILE_ATTRIBUTE_OFFLINE) == 0) {
    // Wine keeps only a few attributes of its own; Windows keeps this one.
    GTEST_SKIP() << "this system does not keep the offline attribute";
  }

  auto saves = list_saves({dir.path()});
  ASSERT_EQ(names_of(saves), (std::vector<std::string>{"Cloud.fm", "Local.fm"}));
  EXPECT_TRUE(saves[0].online_only);
  EXPECT_FALSE(saves[1].online_only);
  EXPECT_TRUE(platform::is_online_only(cloud));
  const auto opened = platform::ReadOnlyFile::open(cloud);
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  EXPECT_EQ(std::get<std::string>(opened), platform::kOnlineOnlyFile);

  // Asked for all the same, the sync job reads nothing and records nothing against the save (a
  // request would have failed: the client has no address), so it is asked again once it is here.
  SharedState shared(AppState{});
  shared.lock()->summarize_pending.insert(cloud);
  SyncWorker worker;
  handle_job(worker, job::Summarize{cloud}, shared, system_time_source());
  {
    auto state = shared.lock();
    EXPECT_TRUE(state->summarize_pending.empty());
    EXPECT_EQ(state->cache.find(cache_key(cloud)), nullptr);
  }

  ASSERT_TRUE(::SetFileAttributesW(cloud.c_str(), FILE_ATTRIBUTE_NORMAL));
  saves = list_saves({dir.path()});
  EXPECT_FALSE(saves[0].online_only);
  EXPECT_FALSE(platform::is_online_only(cloud));
  EXPECT_TRUE(std::holds_alternative<platform::ReadOnlyFile>(platform::ReadOnlyFile::open(cloud)));
}

}  // namespace
