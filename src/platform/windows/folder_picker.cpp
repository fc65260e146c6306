// The shell's own folder dialog (the common item dialog in folder mode), modal to the main
// window. The places for Linux's dialogs mean nothing here. Abandoning closes the dialog's
// windows, which belong to the thread that shows it.

#include "platform/folder_picker.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shobjidl.h>

#include <memory>

#include "platform/windows/com_apartment.h"
#include "platform/windows/main_window.h"

namespace platform {
namespace {

struct Releaser {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename T>
using ComPtr = std::unique_ptr<T, Releaser>;

// Closes the top-level windows of a thread, as the close box would: the dialog then ends as
// cancelled.
void close_windows_of(DWORD thread) {
  ::EnumThreadWindows(
      thread,
      [](HWND window, LPARAM) -> BOOL {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        return TRUE;
      },
      0);
}

}  // namespace

FolderPickerPlaces default_folder_picker_places() {
  return {};
}

std::optional<std::filesystem::path> pick_folder(const FolderPickerPlaces&,
                                                 FolderPickerAbandon* abandon) {
  if (abandon != nullptr && abandon->abandoned()) return std::nullopt;
  windows::ComApartment com;
  IFileOpenDialog* raw_dialog = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&raw_dialog)))) {
    return std::nullopt;
  }
  ComPtr<IFileOpenDialog> dialog(raw_dialog);
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(dialog->GetOptions(&options)) ||
      FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM |
                                FOS_PATHMUSTEXIST))) {
    return std::nullopt;
  }
  // A cancel is a failure of Show like any other: nothing was chosen. An abandon that comes
  // before the dialog's window exists finds nothing to close; the program's bounded wait at exit
  // covers that moment.
  const DWORD thread = ::GetCurrentThreadId();
  if (abandon != nullptr && !abandon->dialog_shows([thread] { close_windows_of(thread); })) {
    return std::nullopt;
  }
  const HRESULT shown = dialog->Show(windows::find_main_window(false));
  if (abandon != nullptr) {
    abandon->dialog_ended();
    if (abandon->abandoned()) return std::nullopt;
  }
  if (FAILED(shown)) return std::nullopt;
  IShellItem* raw_item = nullptr;
  if (FAILED(dialog->GetResult(&raw_item))) return std::nullopt;
  ComPtr<IShellItem> item(raw_item);
  wchar_t* path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) {
    return std::nullopt;
  }
  std::filesystem::path folder(path);
  ::CoTaskMemFree(path);
  return folder;
}

std::optional<std::filesystem::path> pick_folder(FolderPickerAbandon* abandon) {
  return pick_folder(default_folder_picker_places(), abandon);
}

}  // namespace platform
