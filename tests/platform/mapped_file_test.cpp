// A file mapped for reading, as the font faces are: what opens, and that the bytes survive
// handing the pages back.
#include <gtest/gtest.h>

#include "platform/mapped_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(MappedFile, OpensOnlyARegularFileWithBytesWithinTheLimit) {
  TempDir dir;
  write_file(dir / "face.ttf", "0123456789");
  write_file(dir / "empty.ttf", "");
  fs::create_directories(dir / "folder");
  struct Case {
    const char* what;
    fs::path path;
    std::uint64_t max_bytes;
    bool opens;
  };
  const Case cases[] = {
      {"a file within the limit", dir / "face.ttf", 10, true},
      {"a file over the limit", dir / "face.ttf", 9, false},
      {"an empty file", dir / "empty.ttf", 10, false},
      {"a folder", dir / "folder", 10, false},
      {"a missing file", dir / "missing.ttf", 10, false},
      // The system would see only the part before the NUL, which is the file above.
      {"a path holding a NUL", dir.path().native() + "/face.ttf\0.x"s, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = platform::MappedFile::open(c.path, c.max_bytes);
    EXPECT_EQ(file.has_value(), c.opens);
    if (file) {
      EXPECT_EQ(file->bytes(), "0123456789");
    }
  }
}

TEST(MappedFile, BytesReadAgainAfterThePagesWereHandedBack) {
  TempDir dir;
  // Several pages, each with its own content, so that a page read back from the wrong place or
  // as zeros shows.
  std::string content;
  for (int page = 0; page < 5; ++page)
    content += std::string(4096, static_cast<char>('a' + page));
  write_file(dir / "face.ttf", content);

  auto file = platform::MappedFile::open(dir / "face.ttf", 1 << 20);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->bytes(), content);
  file->release_pages();
  EXPECT_EQ(file->bytes(), content);

  // A system update replaces a face by renaming a new file over it; the mapping keeps the old one.
  write_file(dir / "new.ttf", "replaced");
  fs::rename(dir / "new.ttf", dir / "face.ttf");
  file->release_pages();
  EXPECT_EQ(file->bytes(), content);

  // A move hands the mapping over; the moved-from object holds nothing.
  platform::MappedFile moved = std::move(*file);
  EXPECT_TRUE(file->bytes().empty());
  moved.release_pages();
  EXPECT_EQ(moved.bytes(), content);
}

}  // namespace
