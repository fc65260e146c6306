// Games folders found under the prefix's own Documents and the profile's OneDrive Documents, as
// the known folders give them.

#include <gtest/gtest.h>

#include <cwctype>

#include "config/games_folders.h"
#include "config/save_listing.h"
#include "platform/filesystem.h"
#include "platform/folders.h"
#include "support/temp_dir.h"
#include "windows/roaming_folder.h"

namespace {

namespace fs = std::filesystem;

// Empty path when the known folder is unavailable; SetUp asserts it is available.
fs::path documents() {
  return platform::documents_folder().value_or(fs::path());
}
fs::path onedrive_documents() {
  return platform::profile_folder().value_or(fs::path()) / L"OneDrive" / L"Documents";
}
fs::path games(const fs::path& base, const char* game) {
  return base / "Sports Interactive" / game / "games";
}

// The program's folders under Documents and OneDrive, empty for each test.
class KnownGamesFolders : public ::testing::Test {
 protected:
  // Fields are built before SetUp runs, so their paths rely on the value_or fallbacks rather than
  // on these assertions.
  void SetUp() override {
    ASSERT_TRUE(platform::documents_folder());
    ASSERT_TRUE(platform::profile_folder());
    ASSERT_TRUE(platform::is_existing_folder(documents())) << documents();
  }
  SetAside documents_{documents() / "Sports Interactive"};
  // The whole OneDrive folder is set aside, not just the games part under it.
  SetAside onedrive_{platform::profile_folder().value_or(fs::path()) / L"OneDrive"};
};

TEST_F(KnownGamesFolders, DocumentsComeFirstThenOneDrive) {
  EXPECT_EQ(document_bases().at(0), documents());
  EXPECT_EQ(document_bases().at(1), onedrive_documents());
  EXPECT_TRUE(discover_games_folders().empty());

  fs::create_directories(games(documents(), "Football Manager 2024"));
  fs::create_directories(games(documents(), "Football Manager 26"));
  fs::create_directories(games(documents(), "Football Manager 2025"));  // not looked for
  fs::create_directories(games(onedrive_documents(), "Football Manager 26"));
  fs::create_directories(games(onedrive_documents(), "Football Manager 27").parent_path());
  write_file(games(onedrive_documents(), "Football Manager 27"), "a file, not a folder");

  // Ordered by game, 26 before 2024, then by base, Documents before OneDrive. The 2025 folder is
  // not looked for, and the Football Manager 27 entry is a file, so neither appears.
  EXPECT_EQ(discover_games_folders(),
            (std::vector<fs::path>{games(documents(), "Football Manager 26"),
                                   games(onedrive_documents(), "Football Manager 26"),
                                   games(documents(), "Football Manager 2024")}));
}

// The same folder written another way (other letter case, forward slashes, a detour through
// "..") resolves to the same final path, so the user's own folder is not scanned twice.
TEST_F(KnownGamesFolders, TheUsersFolderIsScannedOnceHoweverItIsWritten) {
  const fs::path found = games(documents(), "Football Manager 26");
  fs::create_directories(found);
  ASSERT_EQ(discover_games_folders(), std::vector<fs::path>{found});

  std::wstring upper = found.native();
  // Upper-casing every character names the same folder, since Windows paths ignore letter case.
  for (auto& c : upper)
    c = static_cast<wchar_t>(std::towupper(c));
  std::wstring slashes = found.native();
  for (auto& c : slashes)
    if (c == L'\\') c = L'/';
  const fs::path detour = found.parent_path() / L".." / L"Football Manager 26" / L"games";
  for (const fs::path& same : {fs::path(upper), fs::path(slashes), detour}) {
    EXPECT_TRUE(same_resolved_folder(same, found)) << same;
    // scan_list adds the user's folder to the discovered ones only when it resolves to none of
    // them, so each spelling leaves the single entry.
    EXPECT_EQ(scan_list(discover_games_folders(), same), std::vector<fs::path>{found}) << same;
  }

  const auto canonical = platform::canonical_path(detour);
  ASSERT_TRUE(canonical);
  EXPECT_EQ(canonical->native().rfind(L"\\\\?\\", 0), std::wstring::npos) << *canonical;
  EXPECT_TRUE(canonical->is_absolute()) << *canonical;

  const fs::path other = games(documents(), "Football Manager 2024");
  fs::create_directories(other);
  EXPECT_FALSE(same_resolved_folder(other, found));
  // A different existing folder is appended after the discovered ones.
  EXPECT_EQ(scan_list({found}, other), (std::vector<fs::path>{found, other}));
  // A folder that does not exist is not added.
  EXPECT_EQ(scan_list({found}, documents() / L"missing"), std::vector<fs::path>{found});
}

}  // namespace
