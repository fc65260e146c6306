#pragma once
// The system's dialog for choosing one existing folder, and the way another thread abandons one
// that is still waiting for the user (the program is closing, or the user signed out).

#include <filesystem>
#include <functional>
#include <mutex>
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

// Lets any thread abandon one use of the picker: the dialog showing goes away and the picker
// returns nothing; once abandoned, the picker shows no further dialog. One per use.
class FolderPickerAbandon {
 public:
  // Safe from any thread, at any time, more than once.
  void abandon();
  bool abandoned() const;

  // For the picker itself, while a dialog shows: `end_dialog` makes it go away. It runs at once
  // (on this thread) when the use was already abandoned, else on the abandoning thread; false
  // then, and the picker must not wait for the dialog. Cleared with `dialog_ended` before
  // whatever `end_dialog` touches is gone.
  bool dialog_shows(std::function<void()> end_dialog);
  void dialog_ended();

 private:
  mutable std::mutex mutex_;
  bool abandoned_ = false;
  std::function<void()> end_dialog_;
};

// Shows the dialog and waits until it closes, or until `abandon` is used. The folder chosen, or
// absent when the user cancelled, the dialog failed or was abandoned, or no dialog could be
// shown at all (then at once).
std::optional<std::filesystem::path> pick_folder(const FolderPickerPlaces& places,
                                                 FolderPickerAbandon* abandon = nullptr);
std::optional<std::filesystem::path> pick_folder(FolderPickerAbandon* abandon = nullptr);

}  // namespace platform
