/*
 * Describes the tray menu from a TrayMenuState. Sync now works only when signed in with something
 * to sync, and either Resume or Pause appears, Pause with its three lengths. saves_folder_to_open
 * picks the chosen folder, else the first found folder, that is an existing directory.
 */
#include "tray/tray_menu.h"

#include <system_error>
#include <utility>

namespace {

using Item = platform::StatusIconMenuItem;

Item entry(int id, const char* label, bool enabled = true, std::vector<Item> children = {}) {
  // The third field is false for ordinary entries; only the separator below sets it true.
  return Item{id, label, false, enabled, std::move(children)};
}

}  // namespace

std::vector<platform::StatusIconMenuItem> tray_menu(const TrayMenuState& state) {
  std::vector<Item> menu;
  menu.push_back(entry(kTrayOpen, "Open Kestrow"));
  menu.push_back(entry(kTraySyncNow, "Sync now", state.signed_in && state.to_sync));
  if (state.paused) {
    menu.push_back(entry(kTrayResume, "Resume syncing"));
  } else {
    menu.push_back(
        entry(kTrayPause, "Pause syncing", true,
              {entry(kTrayPauseHour, "For 1 hour"), entry(kTrayPauseEightHours, "For 8 hours"),
               entry(kTrayPauseUntilTomorrow, "Until tomorrow")}));
  }
  menu.push_back(entry(kTrayOpenSavesFolder, "Open saves folder", state.saves_folder));
  menu.push_back(Item{kTraySeparator, "", true, true, {}});
  menu.push_back(entry(kTrayQuit, "Quit"));
  return menu;
}

std::optional<std::filesystem::path> saves_folder_to_open(
    const std::optional<std::filesystem::path>& chosen,
    const std::vector<std::filesystem::path>& found) {
  const auto exists = [](const std::filesystem::path& folder) {
    std::error_code error;
    // The error_code overload keeps a missing or unreadable folder from throwing; either counts as
    // absent, as does an empty path.
    return !folder.empty() && std::filesystem::is_directory(folder, error);
  };
  if (chosen && exists(*chosen)) return chosen;
  for (const auto& folder : found) {
    if (exists(folder)) return folder;
  }
  return std::nullopt;
}
