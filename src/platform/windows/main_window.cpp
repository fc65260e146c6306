/*
 * Finds the program's main window by its class and title, by default only when this process owns
 * it, and brings a found window to the front.
 */
#include "platform/windows/main_window.h"

namespace platform::windows {

HWND find_main_window(bool any_process) {
  const HWND window = ::FindWindowW(kMainWindowClass, kMainWindowTitle);
  if (window == nullptr || any_process) return window;
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  return owner == ::GetCurrentProcessId() ? window : nullptr;
}

void reveal_main_window(HWND window) {
  ::ShowWindow(window, SW_SHOW);
  ::ShowWindow(window, SW_RESTORE);
  ::SetForegroundWindow(window);
}

}  // namespace platform::windows
