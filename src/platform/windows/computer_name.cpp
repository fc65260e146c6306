/*
 * Gives the computer's name as UTF-8 from COMPUTERNAME, else from the system, and nothing when
 * both fail.
 */
#include "platform/computer_name.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace platform {

std::optional<std::string> computer_name() {
  wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 256] = {};
  DWORD length = ::GetEnvironmentVariableW(L"COMPUTERNAME", buffer, std::size(buffer));
  // A length as large as the buffer is the size the value would need, so it did not fit.
  if (length > 0 && length < std::size(buffer)) {
    return windows::utf8_from_wide(std::wstring_view(buffer, length));
  }
  length = std::size(buffer);
  if (::GetComputerNameW(buffer, &length) && length > 0) {
    return windows::utf8_from_wide(std::wstring_view(buffer, length));
  }
  return std::nullopt;
}

}  // namespace platform
