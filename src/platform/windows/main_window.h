#pragma once
// The program's main window as other processes see it: the top-level window titled "Kestrow".

#include <windows.h>

namespace platform::windows {

inline constexpr wchar_t kMainWindowTitle[] = L"Kestrow";

// The first top-level window titled "Kestrow". Unless `any_process`, it counts only when it
// belongs to this process; the search does not go on to other windows of that title.
HWND find_main_window(bool any_process);

// Shows the window, brings it back from minimized or maximized and makes it the foreground
// window.
void reveal_main_window(HWND window);

}  // namespace platform::windows
