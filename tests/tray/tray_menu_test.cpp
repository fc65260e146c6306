// The tray's menu as each state makes it, and the folder its "Open saves folder" opens.

#include "tray/tray_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/temp_dir.h"

namespace {

// The menu in one line: entries by label, "(off)" after a disabled one, a submenu in brackets.
std::string outline(const std::vector<platform::StatusIconMenuItem>& menu) {
  // Builds the outline in one string; the " | " divider is added only once something is already
  // written, so the first entry has no leading bar and an empty menu gives an empty string.
  std::string text;
  for (const auto& item : menu) {
    if (!text.empty()) text += " | ";
    // A separator prints as three dashes whatever its label holds.
    text += item.separator ? "---" : item.label;
    if (!item.enabled) text += " (off)";
    // Children are outlined by this same function, so a submenu inside a submenu would nest its
    // own brackets, and an item with no children adds nothing.
    if (!item.children.empty()) text += " [" + outline(item.children) + "]";
  }
  return text;
}

// Rows set the four TrayMenuState fields by position. Across the cases, Sync now is on only when
// the first two are both true, the third swaps the pause submenu for a single Resume entry, and
// the fourth alone turns the folder entry off.
TEST(TrayMenu, FollowsHowThingsStand) {
  // The pause submenu as it appears in every row that is not paused.
  const std::string pause = "Pause syncing [For 1 hour | For 8 hours | Until tomorrow]";
  const struct {
    const char* what;
    TrayMenuState state;
    std::string menu;
  } cases[] = {
      {"signed out, careers listed before",
       {false, true, false, true},
       "Open Kestrow | Sync now (off) | " + pause + " | Open saves folder | --- | Quit"},
      {"nothing to sync",
       {true, false, false, true},
       "Open Kestrow | Sync now (off) | " + pause + " | Open saves folder | --- | Quit"},
      {"not paused, careers to sync",
       {true, true, false, true},
       "Open Kestrow | Sync now | " + pause + " | Open saves folder | --- | Quit"},
      {"paused",
       {true, true, true, true},
       "Open Kestrow | Sync now | Resume syncing | Open saves folder | --- | Quit"},
      {"no folder",
       {true, true, false, false},
       "Open Kestrow | Sync now | " + pause + " | Open saves folder (off) | --- | Quit"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outline(tray_menu(c.state)), c.menu) << c.what;
}

// Both the paused and the unpaused menu are checked, because pausing puts a different entry where
// the submenu was.
TEST(TrayMenu, EveryEntryHasItsOwnId) {
  for (const bool paused : {false, true}) {
    std::vector<int> ids;
    // A generic lambda cannot name itself, so it is handed itself as self in order to recurse into
    // each item's children.
    const auto collect = [&](const auto& self, const auto& menu) -> void {
      for (const auto& item : menu) {
        ids.push_back(item.id);
        self(self, item.children);
      }
    };
    collect(collect, tray_menu({true, true, paused, true}));
    std::sort(ids.begin(), ids.end());
    // After sorting, adjacent_find returns end only when no two ids are equal, and ids.front() is
    // the smallest, so every id is positive.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << paused;
    EXPECT_GT(ids.front(), 0) << paused;
  }
}

TEST(TrayMenu, TheSavesFolderIsTheChosenOneWhenItExistsElseTheFirstFound) {
  TempDir dir;
  const auto chosen = dir.path() / "chosen";
  const auto found = dir.path() / "found";
  const auto also_found = dir.path() / "also found";
  const auto missing = dir.path() / "missing";
  std::filesystem::create_directories(chosen);
  std::filesystem::create_directories(found);
  std::filesystem::create_directories(also_found);
  write_file(dir.path() / "a file", "not a folder");

  using Found = std::vector<std::filesystem::path>;
  EXPECT_EQ(saves_folder_to_open(chosen, Found{found}), chosen);
  // missing is skipped in the found list as well, and found comes before also_found, so found is
  // the answer.
  EXPECT_EQ(saves_folder_to_open(missing, Found{missing, found, also_found}), found);
  EXPECT_EQ(saves_folder_to_open(std::nullopt, Found{also_found, found}), also_found);
  // A regular file is not a folder, and with nothing found there is nothing to open.
  EXPECT_EQ(saves_folder_to_open(dir.path() / "a file", Found{}), std::nullopt);
  EXPECT_EQ(saves_folder_to_open(std::filesystem::path(), Found{missing}), std::nullopt);
}

}  // namespace
