// Abandoning a folder dialog: the part that is the same on every system.

#include "platform/folder_picker.h"

#include <utility>

namespace platform {

void FolderPickerAbandon::abandon() {
  std::lock_guard lock(mutex_);
  if (abandoned_) return;
  abandoned_ = true;
  // Under the lock, so that the picker cannot clear and free what this touches meanwhile.
  if (end_dialog_) end_dialog_();
}

bool FolderPickerAbandon::abandoned() const {
  std::lock_guard lock(mutex_);
  return abandoned_;
}

bool FolderPickerAbandon::dialog_shows(std::function<void()> end_dialog) {
  std::lock_guard lock(mutex_);
  if (abandoned_) {
    end_dialog();
    return false;
  }
  end_dialog_ = std::move(end_dialog);
  return true;
}

void FolderPickerAbandon::dialog_ended() {
  std::lock_guard lock(mutex_);
  end_dialog_ = nullptr;
}

}  // namespace platform
