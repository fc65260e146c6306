#pragma once
// The system's dialog for choosing one existing folder.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Where the picker looks for a dialog to show.
struct FolderPickerPlaces {
  std::string bus_address;  // the session bus when empty
  std::string search_path;  // folders searched for the fallback dialogs, as in PATH
};

// The session bus and the PATH of the environment.
FolderPickerPlaces default_folder_picker_places();

// Shows the dialog and waits until it closes. The folder chosen, or absent when the user
// cancelled, the dialog failed, or no dialog could be shown at all (then at once).
std::optional<std::filesystem::path> pick_folder(const FolderPickerPlaces& places);
std::optional<std::filesystem::path> pick_folder();

}  // namespace platform
