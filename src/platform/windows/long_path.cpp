#include "platform/windows/long_path.h"

#include <windows.h>

namespace platform::windows {

std::wstring system_path(const std::filesystem::path& path) {
  const std::wstring& given = path.native();
  // Creating a folder leaves room for an 8.3 name of 12 characters below it: the limit is lower.
  constexpr std::size_t kShortEnough = MAX_PATH - 12;
  if (given.size() < kShortEnough || given.rfind(L"\\\\?\\", 0) == 0 ||
      given.rfind(L"\\\\.\\", 0) == 0) {
    return given;
  }
  // The full path, with "." and ".." resolved and every "/" turned into "\", as the system itself
  // would have made it from the short form.
  std::wstring full(given.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return given;
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // the size needed, with its final NUL
  }
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return given;
}

}  // namespace platform::windows
