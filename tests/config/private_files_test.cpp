// The program's own files: the data folder and its files are open to their owner only whatever
// the umask, a durable write never goes through anything found at its temporary name, and the
// data folder is removed only where the system says it is.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include "config/cache.h"
#include "config/config.h"
#include "config/data_dir.h"
#include "platform/filesystem.h"
#include "platform/temporary_name.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

bool is_link(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the process's umask for the length of a test.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : before_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(before_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t before_;
};

// Works in another current folder for the length of a test.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const fs::path& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~ScopedCurrentFolder() { fs::current_path(before_); }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  fs::path before_;
};

// Limits the size of the files this process writes, so that a write fails part way (EFBIG) as on
// a full disk; the signal that would end the process is ignored meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*old_handler_)(int) = nullptr;
};

// What the program keeps, both files with something other than their defaults in them.
struct Kept {
  Config config = default_config();
  Cache cache;
};

// Saves both files as the program does; what was saved.
Kept save_both_files() {
  Kept kept;
  kept.config.auto_sync = true;
  kept.cache.entry("/g/a.fm").size = 1;
  Config::save(kept.config);
  Cache::save(kept.cache);
  return kept;
}

class PrivateFileModes : public ::testing::TestWithParam<mode_t> {};

TEST_P(PrivateFileModes, TheDataFolderIs0700AndItsFiles0600WhateverTheUmask) {
  TempHome home;
  ScopedUmask mask(GetParam());
  const Kept kept = save_both_files();

  EXPECT_EQ(mode_of(data_dir()), 0700u);
  EXPECT_EQ(mode_of(data_dir() / "config.json"), 0600u);
  EXPECT_EQ(mode_of(data_dir() / "cache.json"), 0600u);
  // The configuration folder did not exist either: it is made for its owner alone too.
  EXPECT_EQ(mode_of(home.config_home()), 0700u);
  EXPECT_EQ(Config::load(), kept.config);
  EXPECT_EQ(Cache::load(), kept.cache);
}

TEST_P(PrivateFileModes, AFolderAndFilesLeftOpenByAnEarlierVersionAreNarrowed) {
  TempHome home;
  ScopedUmask mask(GetParam());
  fs::create_directories(data_dir());
  write_file(data_dir() / "config.json", "{}");
  ::chmod(data_dir().c_str(), 0755);
  ::chmod((data_dir() / "config.json").c_str(), 0644);

  Config::save(default_config());
  EXPECT_EQ(mode_of(data_dir()), 0700u);
  EXPECT_EQ(mode_of(data_dir() / "config.json"), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Umasks, PrivateFileModes, ::testing::Values(022, 077, 000, 0277),
                         [](const auto& info) { return "umask_" + std::to_string(info.param); });

TEST(DurableWrite, AFailedWriteKeepsThePreviousFileAndLeavesNoTemporaryFile) {
  TempHome home;
  Config first = default_config();
  Config::save(first);
  Config second = default_config();
  second.auto_sync = true;
  {
    // A file size limit makes the write fail part way, even for root.
    FileSizeLimit limit(8);
    Config::save(second);
  }
  EXPECT_EQ(Config::load(), first);
  EXPECT_EQ(entries_of(data_dir()), std::vector<std::string>{"config.json"});

  // A folder at the fixed temporary name of earlier versions is no longer in the way.
  std::filesystem::create_directories(data_dir() / "config.json.tmp");
  Config::save(second);
  EXPECT_EQ(Config::load(), second);

  // A data folder that cannot be created (a file stands in its way) loses the save silently.
  std::filesystem::remove_all(data_dir());
  write_file(data_dir(), "not a folder");
  Config::save(second);
  EXPECT_EQ(Config::load(), default_config());
}

TEST(DurableWrite, ALinkAtTheOldFixedTemporaryNameIsNotFollowed) {
  TempHome home;
  TempDir elsewhere;
  write_file(elsewhere / "victim", "precious");
  fs::create_directories(data_dir());
  fs::create_symlink(elsewhere / "victim", data_dir() / "config.json.tmp");
  fs::create_symlink(elsewhere / "created", data_dir() / "cache.json.tmp");  // leads nowhere

  const Kept kept = save_both_files();

  EXPECT_EQ(read_file(elsewhere / "victim"), "precious");
  EXPECT_FALSE(fs::exists(elsewhere / "created"));
  EXPECT_FALSE(is_link(data_dir() / "config.json"));
  EXPECT_EQ(Config::load(), kept.config);
  EXPECT_EQ(Cache::load(), kept.cache);
  // The links were left-overs at a temporary name: they are gone, what they led to stays.
  EXPECT_EQ(entries_of(data_dir()), (std::vector<std::string>{"cache.json", "config.json"}));
}

TEST(DurableWrite, AnythingFoundAtTheTemporaryNameMakesTheWriteFailUntouched) {
  TempDir dir;
  TempDir elsewhere;
  write_file(dir / "config.json", "old");
  write_file(elsewhere / "victim", "precious");
  const std::string temp = platform::temporary_name("config.json");
  struct Planted {
    const char* what;
    std::function<void(const fs::path&)> plant;
  };
  const std::vector<Planted> cases{
      {"a link to a file",
       [&](const fs::path& at) { fs::create_symlink(elsewhere / "victim", at); }},
      {"a link to nowhere",
       [&](const fs::path& at) { fs::create_symlink(elsewhere / "created", at); }},
      {"a file", [](const fs::path& at) { write_file(at, "someone's"); }},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant(dir / temp);
    EXPECT_TRUE(platform::replace_file_through(dir.path(), "config.json", temp, "new"));
    EXPECT_EQ(read_file(dir / "config.json"), "old");
    EXPECT_EQ(read_file(elsewhere / "victim"), "precious");
    EXPECT_FALSE(fs::exists(elsewhere / "created"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / temp)));  // not ours to remove
    fs::remove(dir / temp);
  }
  // With nothing in the way the same name serves.
  EXPECT_FALSE(platform::replace_file_through(dir.path(), "config.json", temp, "new"));
  EXPECT_EQ(read_file(dir / "config.json"), "new");
}

TEST(DurableWrite, EveryWriteHasATemporaryNameOfItsOwnAndItsLeftoversAreCleared) {
  const std::string a = platform::temporary_name("config.json");
  const std::string b = platform::temporary_name("config.json");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), std::string("config.json.0123456789abcdef.tmp").size());
  EXPECT_TRUE(platform::is_temporary_name_of(a, "config.json"));
  EXPECT_TRUE(platform::is_temporary_name_of("config.json.tmp", "config.json"));
  EXPECT_FALSE(platform::is_temporary_name_of(a, "cache.json"));
  EXPECT_FALSE(platform::is_temporary_name_of("config.json.backup.tmp", "config.json"));
  EXPECT_FALSE(platform::is_temporary_name_of("config.json", "config.json"));

  // What writes cut short left is cleared by the next write of the same file; other files stay.
  TempDir dir;
  write_file(dir / a, "half");
  write_file(dir / "config.json.tmp", "half");
  write_file(dir / "config.json.backup", "mine");
  const std::string other = platform::temporary_name("cache.json");
  write_file(dir / other, "the cache's");
  EXPECT_TRUE(platform::replace_file(dir.path(), "config.json", "{}"));
  EXPECT_EQ(entries_of(dir.path()),
            (std::vector<std::string>{other, "config.json", "config.json.backup"}));
}

TEST(Purge, NothingIsRemovedWhenTheDataFolderCannotBeLocated) {
  TempDir current;
  write_file(current / "Kestrow" / "config.json", "{}");
  write_file(current / "Kestrow" / "notes.txt", "someone's");
  ScopedCurrentFolder in(current.path());

  EXPECT_EQ(located_data_dir(std::nullopt), std::nullopt);
  EXPECT_FALSE(remove_data_dir(std::nullopt));
  // A folder given as a relative path is no located folder either.
  EXPECT_FALSE(remove_data_dir(fs::path(".")));
  EXPECT_EQ(read_file(current / "Kestrow" / "notes.txt"), "someone's");
  EXPECT_TRUE(fs::exists(current / "Kestrow" / "config.json"));
}

TEST(Purge, TheLocatedDataFolderIsRemovedWithEverythingInIt) {
  TempDir roaming;
  TempDir current;
  write_file(roaming / "Kestrow" / "config.json", "{}");
  write_file(roaming / "Kestrow" / "cache.json", "{}");
  write_file(current / "Kestrow" / "config.json", "{}");
  ScopedCurrentFolder in(current.path());

  EXPECT_EQ(located_data_dir(roaming.path()), roaming / "Kestrow");
  EXPECT_TRUE(remove_data_dir(roaming.path()));
  EXPECT_FALSE(fs::exists(roaming / "Kestrow"));
  EXPECT_TRUE(fs::exists(current / "Kestrow" / "config.json"));
  // Nothing there any more is no failure.
  EXPECT_TRUE(remove_data_dir(roaming.path()));
}

// The purge removes the program's own files by name and the folder only when that leaves it
// empty: what someone else put there stays, and a link is removed as a link, never entered.
TEST(Purge, OnlyTheProgramsOwnFilesGoAndNoLinkIsFollowed) {
  TempDir roaming;
  TempDir elsewhere;
  write_file(elsewhere / "saves" / "Career.fm", "a save");
  write_file(elsewhere / "cache.json", "someone else's");
  const fs::path folder = roaming / "Kestrow";
  const char* own[] = {"config.json", "cache.json.tmp", "config.json.0123456789abcdef.tmp",
                       "kestrow.log", "kestrow.log.1"};
  for (const char* name : own)
    write_file(folder / name, "ours");
  // A link to another folder, and a link under the name of one of the program's own files.
  fs::create_directory_symlink(elsewhere / "saves", folder / "saves");
  fs::create_symlink(elsewhere / "cache.json", folder / "cache.json");
  write_file(folder / "notes.txt", "the user's");

  EXPECT_FALSE(remove_data_dir(roaming.path()));  // the folder stays: it is not empty
  EXPECT_EQ(entries_of(folder), (std::vector<std::string>{"notes.txt", "saves"}));
  EXPECT_EQ(read_file(elsewhere / "saves" / "Career.fm"), "a save");
  EXPECT_EQ(read_file(elsewhere / "cache.json"), "someone else's");
  EXPECT_TRUE(fs::is_symlink(folder / "saves"));

  // Once only the program's files are there, the folder goes with them.
  fs::remove(folder / "saves");
  fs::remove(folder / "notes.txt");
  write_file(folder / "cache.json", "ours");
  EXPECT_TRUE(remove_data_dir(roaming.path()));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(read_file(elsewhere / "saves" / "Career.fm"), "a save");
}

}  // namespace
