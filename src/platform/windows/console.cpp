#include "platform/console.h"

#include <windows.h>

#include <algorithm>

namespace platform {

bool print_to_terminal(std::string_view text) {
  // Redirected output (a pipe or a file) is there already; otherwise the console of the command
  // prompt that started the program, if there is one.
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  bool attached = false;
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    attached = true;
    out = ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                        nullptr);
    if (out == INVALID_HANDLE_VALUE) {
      ::FreeConsole();
      return false;
    }
  }
  bool written = true;
  while (!text.empty() && written) {
    DWORD count = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 16));
    written = ::WriteFile(out, text.data(), chunk, &count, nullptr) && count > 0;
    text.remove_prefix(count);
  }
  if (attached) {
    ::CloseHandle(out);
    ::FreeConsole();
  }
  return written;
}

}  // namespace platform
