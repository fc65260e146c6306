#pragma once
// The tray's menu, described once for every system: what it holds and which entries work follow
// from how things stand, and each system's icon only draws the description.

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/status_icon.h"
#include "state/app_state.h"

// The entries as the icon reports their clicks.
enum TrayMenuId : int {
  kTrayOpen = 1,
  kTraySeparator = 2,
  kTrayQuit = 3,
  kTraySyncNow = 4,
  kTrayPause = 5,  // opens its submenu of lengths
  kTrayPauseHour = 6,
  kTrayPauseEightHours = 7,
  kTrayPauseUntilTomorrow = 8,
  kTrayResume = 9,
  kTrayOpenSavesFolder = 10,
};

// How things stand, as far as the menu cares.
struct TrayMenuState {
  bool signed_in = false;  // an account is known
  bool to_sync = false;    // a career waits for a sync that the settings let go
  bool paused = false;
  bool saves_folder = false;  // a games folder exists to be opened
  bool operator==(const TrayMenuState&) const = default;
};

std::vector<platform::StatusIconMenuItem> tray_menu(const TrayMenuState& state);

// The folder "Open saves folder" opens: the folder the player chose when it exists, else the
// first games folder found that exists; absent when none does. Looks at the disk.
std::optional<std::filesystem::path> saves_folder_to_open(
    const std::optional<std::filesystem::path>& chosen,
    const std::vector<std::filesystem::path>& found);
