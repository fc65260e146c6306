// Games folders inside the Windows prefixes of Steam's compatibility layer.

#include <gtest/gtest.h>

#include "config/games_folders.h"
#include "config/steam_libraries.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Builds the Documents folder of one compatibility prefix,
// library/steamapps/compatdata/<app>/pfx/drive_c/users/steamuser/Documents; the found games
// folders are compared against paths built from it.
fs::path prefix_documents(const fs::path& library, const std::string& app) {
  return library / "steamapps" / "compatdata" / app / "pfx" / "drive_c" / "users" / "steamuser" /
         "Documents";
}
// The games folder of one title under a Documents folder; discovery reports this deepest folder,
// not the Documents folder or the title folder.
fs::path games(const fs::path& documents, const char* game) {
  return documents / "Sports Interactive" / game / "games";
}

// Renders a libraryfolders.vdf text with one block per library, keyed by its index and holding a
// path, an empty label and an apps block; for {steam, second} it writes blocks "0" and "1" in that
// order.
std::string vdf_naming(const std::vector<fs::path>& libraries) {
  std::string text = "\"libraryfolders\"\n{\n";
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + libraries[i].string() +
            "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"1234\"\t\t\"5\"\n\t\t}\n\t}\n";
  }
  return text + "}\n";
}

// Each case lays out folders in a fresh home and a second folder, then requires
// discover_games_folders() to return exactly the list the case returns, order included.
TEST(SteamPrefixes, GamesFoldersInsidePrefixesOfEveryLibraryAreFound) {
  struct Case {
    const char* name;
    // Arranges the home and returns the games folders expected, in order.
    std::function<std::vector<fs::path>(const fs::path& home, const fs::path& elsewhere)> arrange;
  };
  const Case cases[] = {
      {"the default library and a second one named by libraryfolders.vdf",
       [](const fs::path& home, const fs::path& elsewhere) {
         const fs::path steam = home / ".local" / "share" / "Steam";
         const fs::path second = elsewhere / "SteamLibrary";
         fs::create_directories(games(prefix_documents(steam, "1904540"), "Football Manager 2024"));
         fs::create_directories(
             games(prefix_documents(second, "2252570"), "Football Manager 2024"));
         fs::create_directories(games(prefix_documents(second, "3551340"), "Football Manager 26"));
         write_file(steam / "steamapps" / "libraryfolders.vdf", vdf_naming({steam, second}));
         // The newest game first, then the libraries in order.
         return std::vector<fs::path>{
             games(prefix_documents(second, "3551340"), "Football Manager 26"),
             games(prefix_documents(steam, "1904540"), "Football Manager 2024"),
             games(prefix_documents(second, "2252570"), "Football Manager 2024")};
       }},
      {"a prefix without the games folder, and one of another game",
       [](const fs::path& home, const fs::path&) {
         const fs::path steam = home / ".local" / "share" / "Steam";
         // The expected list is empty, so none of these three shapes counts: a bare Documents
         // folder, a title folder with no games folder inside, and a games folder under "Football
         // Manager 2025".
         fs::create_directories(prefix_documents(steam, "10"));
         fs::create_directories(prefix_documents(steam, "11") / "Sports Interactive" /
                                "Football Manager 26");
         fs::create_directories(games(prefix_documents(steam, "12"), "Football Manager 2025"));
         return std::vector<fs::path>{};
       }},
      {"the older link to the same installation lists it once",
       [](const fs::path& home, const fs::path&) {
         const fs::path steam = home / ".local" / "share" / "Steam";
         fs::create_directories(games(prefix_documents(steam, "7"), "Football Manager 26"));
         fs::create_directories(home / ".steam");
         // ~/.steam/steam now leads to the same Steam folder, so the prefix is reachable by two
         // routes; the single expected entry requires both routes to count once.
         fs::create_directory_symlink(steam, home / ".steam" / "steam");
         return std::vector<fs::path>{games(prefix_documents(steam, "7"), "Football Manager 26")};
       }},
      {"the Flatpak installation",
       [](const fs::path& home, const fs::path&) {
         // The Flatpak location is found without any libraryfolders.vdf naming it.
         const fs::path steam =
             home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam";
         fs::create_directories(games(prefix_documents(steam, "8"), "Football Manager 27"));
         return std::vector<fs::path>{games(prefix_documents(steam, "8"), "Football Manager 27")};
       }},
      {"the user's own Documents come before the prefixes",
       [](const fs::path& home, const fs::path&) {
         const fs::path steam = home / ".local" / "share" / "Steam";
         fs::create_directories(games(prefix_documents(steam, "9"), "Football Manager 26"));
         // The games folder directly in the home's Documents is expected ahead of the prefix's,
         // per the case name.
         fs::create_directories(games(home / "Documents", "Football Manager 26"));
         return std::vector<fs::path>{games(home / "Documents", "Football Manager 26"),
                                      games(prefix_documents(steam, "9"), "Football Manager 26")};
       }},
  };
  // A new TempHome and TempDir per case keep one case's folders out of the next; SCOPED_TRACE tags
  // each failure with the case name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    TempDir elsewhere;
    const auto expected = c.arrange(home.home(), elsewhere.path());
    EXPECT_EQ(discover_games_folders(), expected);
  }
}

// Each case writes a damaged libraryfolders.vdf into the default library; the default library's
// own prefix must still come first, and the second library counts only when its entry was read
// whole.
TEST(SteamPrefixes, ABrokenOrHostileLibraryListFindsTheRestAndFailsNothing) {
  struct Case {
    const char* name;
    std::function<std::string(const fs::path& second, const fs::path& file)> vdf;
  };
  const Case cases[] = {
      {"unterminated",
       [](const fs::path& second, const fs::path&) {
         // Entry "0" closes with its brace before the text breaks off inside entry "1", so the
         // second library is still found.
         return "\"libraryfolders\" { \"0\" { \"path\" \"" + second.string() +
                "\" } \"1\" { \"path\" \"/nowhere";
       }},
      {"huge",
       [](const fs::path& second, const fs::path&) {
         // 3 << 20 adds 3,145,728 'x' characters of padding; the expected count of 1 means a file
         // this large yields no second library, although entry "0" names it.
         return "\"libraryfolders\" { \"0\" { \"path\" \"" + second.string() + "\" } \"pad\" \"" +
                std::string(3 << 20, 'x') + "\" }";
       }},
      {"paths that are not folders",
       [](const fs::path& second, const fs::path& file) {
         // Entry 0 names a plain file, 1 a relative path, 2 an empty path, 3 a missing folder, 4
         // the real second library and 5 a key with no value; only entry 4 contributes, so the bad
         // entries are skipped without ending the read.
         return "\"libraryfolders\" { \"0\" { \"path\" \"" + file.string() +
                "\" } \"1\" { \"path\" \"relative/library\" } \"2\" { \"path\" \"\" } \"3\" { "
                "\"path\" \"/does/not/exist\" } \"4\" { \"path\" \"" +
                second.string() + "\" } \"5\" { \"path\" }";
       }},
      {"no text at all", [](const fs::path&, const fs::path&) { return std::string(); }},
      {"binary", [](const fs::path&, const fs::path&) { return std::string("\0\"\xff\\", 4); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    TempDir elsewhere;
    const fs::path steam = home.home() / ".local" / "share" / "Steam";
    const fs::path second = elsewhere / "Library";
    const fs::path own = games(prefix_documents(steam, "1"), "Football Manager 26");
    const fs::path other = games(prefix_documents(second, "2"), "Football Manager 26");
    fs::create_directories(own);
    fs::create_directories(other);
    // a-file is a regular file, handed to the cases as a path that is not a folder.
    write_file(elsewhere / "a-file", "not a folder");
    write_file(steam / "steamapps" / "libraryfolders.vdf", c.vdf(second, elsewhere / "a-file"));
    const auto found = discover_games_folders();
    // ASSERT ends the case here, so front() is never called on an empty list.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), own);
    // The second library counts only where its line was read in full.
    const bool second_read = std::string(c.name) == "unterminated" ||
                             std::string(c.name) == "paths that are not folders";
    // Expected 2 for "unterminated" and "paths that are not folders", 1 for the huge, empty and
    // binary files.
    EXPECT_EQ(found.size(), second_read ? 2u : 1u);
    if (second_read) {
      EXPECT_EQ(found.back(), other);
    }
  }
}

TEST(SteamPrefixes, TheLibraryListReadsQuotedValuesWithEscapesAndComments) {
  EXPECT_EQ(library_paths_in_vdf("// \"path\" \"/commented\"\n\"path\" \"/a \\\"b\\\\c\"\n"
                                 "{ \"PATH\" \"/x\" \"path\" \"/d\" }"),
            (std::vector<std::string>{"/a \"b\\c", "/d"}));
}

}  // namespace
