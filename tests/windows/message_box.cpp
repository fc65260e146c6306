/*
 * Finds a dialog by title, gathers its child controls' texts through a callback that appends to
 * the vector passed as its parameter, and posts it an OK command.
 */
#include "windows/message_box.h"

HWND find_message_box(const wchar_t* title) {
  return ::FindWindowW(L"#32770", title);  // the system's dialog class
}

std::vector<std::wstring> control_texts(HWND dialog) {
  std::vector<std::wstring> texts;
  ::EnumChildWindows(
      dialog,
      [](HWND child, LPARAM found) -> BOOL {
        // Longer texts are cut to fit this buffer.
        wchar_t text[512] = {};
        ::GetWindowTextW(child, text, static_cast<int>(std::size(text)));
        reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(text);
        // TRUE keeps the enumeration going through every child.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

void press_ok(HWND message_box) {
  ::PostMessageW(message_box, WM_COMMAND, IDOK, 0);
}
