/*
 * Checks how discovered games folders are found, ordered and deduplicated: each document base is
 * searched at base/Sports Interactive/<game>/games, results are ordered by game and then by base,
 * folders reached through links count once, and only existing folders count.
 */
#include <gtest/gtest.h>

#include "config/games_folders.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Builds the games folder path that discovery looks for under one document base.
fs::path games(const fs::path& base, const char* game) {
  return base / "Sports Interactive" / game / "games";
}

// The expected order puts 27 before 26 before 2024, and for the same game the Documents base comes
// before OneDrive, in the order the bases were given.
TEST(GamesFolders, NewestGameFirstThenBaseOrder) {
  TempDir dir;
  const fs::path docs = dir / "Documents", onedrive = dir / "OneDrive" / "Documents";
  for (auto* game : {"Football Manager 2024", "Football Manager 26", "Football Manager 2025"}) {
    fs::create_directories(games(docs, game));
  }
  fs::create_directories(games(onedrive, "Football Manager 2024"));
  fs::create_directories(games(onedrive, "Football Manager 27"));
  EXPECT_EQ(discover_games_folders({docs, onedrive}),
            (std::vector<fs::path>{
                games(onedrive, "Football Manager 27"), games(docs, "Football Manager 26"),
                games(docs, "Football Manager 2024"), games(onedrive, "Football Manager 2024")}));
}

// Both bases are links to the same real folder, so only the first base's spelling of the path is
// kept, not the resolved one.
TEST(GamesFolders, TheSameFolderThroughLinksIsListedOnceInItsFirstForm) {
  TempDir dir;
  const fs::path real = dir / "real", docs = dir / "Documents", onedrive = dir / "OneDrive";
  fs::create_directories(games(real, "Football Manager 26"));
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(real, docs);
  fs::create_directory_symlink(real, onedrive);
  EXPECT_EQ(discover_games_folders({docs, onedrive}),
            std::vector<fs::path>{games(docs, "Football Manager 26")});
}

TEST(GamesFolders, OnlyExistingFoldersCount) {
  TempDir dir;
  const fs::path docs = dir / "Documents";
  // A plain file at the games path does not count as a folder.
  write_file(games(docs, "Football Manager 26"), "a file, not a folder");
  fs::create_directories(dir / "target");
  fs::create_directories(docs / "Sports Interactive" / "Football Manager 27");
  // A broken link is skipped, while a link to an existing folder below is listed under its link
  // path.
  fs::create_directory_symlink(dir / "missing", games(docs, "Football Manager 27"));  // broken
  fs::create_directories(docs / "Sports Interactive" / "Football Manager 2024");
  fs::create_directory_symlink(dir / "target", games(docs, "Football Manager 2024"));
  EXPECT_EQ(discover_games_folders({docs}),
            std::vector<fs::path>{games(docs, "Football Manager 2024")});
  // No bases give an empty result.
  EXPECT_TRUE(discover_games_folders({}).empty());
}

TEST(GamesFolders, BasesComeFromDocumentsAndTheProfilesOneDrive) {
  TempHome home;
  // Without arguments, discovery searches the bases that document_bases returns, which include the
  // profile's OneDrive/Documents.
  fs::create_directories(games(home.home() / "OneDrive" / "Documents", "Football Manager 2024"));
  EXPECT_EQ(discover_games_folders(),
            std::vector<fs::path>{
                games(home.home() / "OneDrive" / "Documents", "Football Manager 2024")});

  // A Documents folder named in user-dirs.dirs replaces ~/Documents.
  write_file(
      home.config_home() / "user-dirs.dirs",
      "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  // The $HOME in the configured value is expanded to the home folder.
  EXPECT_EQ(document_bases(), (std::vector<fs::path>{home.home() / "Dokumente",
                                                     home.home() / "OneDrive" / "Documents"}));
}

// Two paths that cannot be resolved compare as the same folder, but never as the same as an
// existing one.
TEST(GamesFolders, UnresolvablePathsCountAsTheSame) {
  TempDir dir;
  fs::create_directories(dir / "a");
  EXPECT_TRUE(same_resolved_folder(dir / "missing1", dir / "missing2"));
  EXPECT_FALSE(same_resolved_folder(dir / "missing1", dir / "a"));
  EXPECT_TRUE(same_resolved_folder(dir / "a", dir / "a" / ".." / "a"));
}

}  // namespace
