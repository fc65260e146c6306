// The file-system helpers under the settings, the cache and the listing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "config/save_listing.h"
#include "platform/file_reader.h"
#include "platform/filesystem.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A path text holding a NUL names nothing: the system calls would see only the part before the
// NUL, which here is a real folder or file that must be neither reported nor changed.
TEST(Filesystem, APathHoldingANulNamesNothing) {
  TempDir dir;
  write_file(dir / "saves" / "Career.fm", "save");
  write_file(dir / "file", "kept");
  const fs::path folder = dir.path().native() + "/saves\0/elsewhere"s;
  const fs::path file = dir.path().native() + "/file\0.tmp"s;

  EXPECT_FALSE(platform::is_existing_folder(folder));
  EXPECT_FALSE(platform::canonical_path(folder));
  EXPECT_TRUE(platform::list_folder(folder).empty());
  EXPECT_FALSE(platform::file_stamp(file));
  EXPECT_FALSE(platform::read_whole_file(file));
  EXPECT_TRUE(std::holds_alternative<std::string>(platform::ReadOnlyFile::open(file)));
  EXPECT_FALSE(platform::create_folders(dir.path().native() + "/new\0er"s));
  EXPECT_FALSE(fs::exists(dir / "new"));
  EXPECT_FALSE(platform::remove_file(file));
  EXPECT_TRUE(platform::remove_file_explained(file));
  EXPECT_FALSE(platform::replace_file(dir.path().native() + "\0/x"s, "file", "new"));
  EXPECT_FALSE(platform::replace_file(dir.path(), "file\0x"s, "new"));
  EXPECT_EQ(read_file(dir / "file"), "kept");
  EXPECT_EQ(read_file(dir / "saves" / "Career.fm"), "save");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// Only a regular file is opened for reading, and opening never waits: a named pipe with no writer
// would otherwise hold the opening thread for ever.
TEST(ReadOnlyFile, OnlyARegularFileIsOpenedAndOpeningNeverWaits) {
  TempDir dir;
  write_file(dir / "Career.fm", "save");
  ASSERT_EQ(::mkfifo((dir / "Pipe.fm").c_str(), 0600), 0);
  fs::create_directories(dir / "Folder.fm");
  fs::create_symlink(dir / "Pipe.fm", dir / "Link to a pipe.fm");

  for (const char* name : {"Pipe.fm", "Folder.fm", "Link to a pipe.fm"}) {
    SCOPED_TRACE(name);
    auto opening =
        std::async(std::launch::async, [&] { return platform::ReadOnlyFile::open(dir / name); });
    if (opening.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      // Release the waiting opener with a writer, so that the failure ends the test.
      const int writer = ::open((dir / "Pipe.fm").c_str(), O_WRONLY | O_NONBLOCK);
      opening.wait();
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << "opening waited";
      continue;
    }
    const auto opened = opening.get();
    const auto* problem = std::get_if<std::string>(&opened);
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(*problem, platform::kNotARegularFile);
  }
  auto opened = platform::ReadOnlyFile::open(dir / "Career.fm");
  ASSERT_TRUE(std::holds_alternative<platform::ReadOnlyFile>(opened));
  char bytes[4];
  EXPECT_EQ(std::get<platform::ReadOnlyFile>(opened).read_exact(0, bytes), std::nullopt);
  EXPECT_EQ(std::string(bytes, 4), "save");
}

TEST(Filesystem, AGamesDirHoldingANulIsNotScanned) {
  TempDir dir;
  fs::create_directories(dir / "mine");
  const fs::path cut = dir.path().native() + "/mine\0/more"s;
  EXPECT_EQ(scan_list({}, cut), std::vector<fs::path>{});
  EXPECT_EQ(scan_list({dir / "found"}, cut), std::vector<fs::path>{dir / "found"});
}

}  // namespace
