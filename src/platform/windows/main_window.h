#pragma once
// The program's main window as other processes see it: the top-level window of the class
// "KestrowMainWindow" titled "Kestrow". The title alone is not enough: an Explorer window open on
// the install folder is titled "Kestrow" too.

#include <windows.h>

namespace platform::windows {

inline constexpr wchar_t kMainWindowTitle[] = L"Kestrow";
// The class the window toolkit registers for the program's windows (set when it is built, in
// cmake/windows_third_party.cmake).
inline constexpr wchar_t kMainWindowClass[] = L"KestrowMainWindow";

// The first top-level window of that class and title. Unless `any_process`, it counts only when
// it belongs to this process; the search does not go on to other windows of that class and
// title.
HWND find_main_window(bool any_process);

// Shows the window, brings it back from minimized or maximized and makes it the foreground
// window.
void reveal_main_window(HWND window);

}  // namespace platform::windows
