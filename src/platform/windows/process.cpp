#include "platform/process.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <algorithm>
#include <cctype>

#include "platform/windows/com_apartment.h"
#include "platform/windows/wide_text.h"

namespace platform {

std::variant<std::filesystem::path, std::string> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return windows::system_message(::GetLastError());
    // A path that fills the buffer may have been cut short.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

bool has_web_scheme(const std::string& url) {
  std::string head = url.substr(0, 8);
  std::transform(head.begin(), head.end(), head.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

}  // namespace

bool open_in_browser(const std::string& url) {
  // Only web addresses: anything else (a file, a program, a program's own scheme) would make the
  // shell run or reveal something local.
  if (!has_web_scheme(url)) return false;
  if (url.find_first_of("\r\n") != std::string::npos) return false;
  windows::ComApartment com;
  const std::wstring address = windows::wide_from_utf8(url);
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;  // smaller values are the shell's error codes
}

}  // namespace platform
