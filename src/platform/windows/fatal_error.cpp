#include "platform/fatal_error.h"

#include <windows.h>

#include <cstdio>

#include "platform/windows/wide_text.h"

namespace platform {

void report_fatal_error(const std::string& reason) {
  const std::string text = "Error: " + reason;
  std::fprintf(stderr, "%s\n", text.c_str());
  // No owner window exists; the box comes to the front by itself so that it is not lost behind
  // whatever the user started the program from.
  ::MessageBoxW(nullptr, windows::wide_from_utf8(text).c_str(), L"Kestrow",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace platform
