// Starting at sign-in on Windows: the value "Kestrow" under the user's Run key, written and
// removed with the registry API (no registry tool is started, which policy may forbid and
// security tools read as a sign of persistence).

#include "platform/autostart.h"

#include <windows.h>

#include <variant>

#include "platform/process.h"
#include "platform/windows/autostart_command.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace windows {
namespace {

// Removing a value or a key that is not there is success.
std::optional<std::string> remove_value(const wchar_t* key, const wchar_t* name) {
  const LSTATUS status = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name);
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) {
    return std::nullopt;
  }
  return system_message(static_cast<std::uint32_t>(status));
}

std::optional<std::string> write_run_value(const std::filesystem::path& executable) {
  HKEY key = nullptr;
  LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return system_message(static_cast<std::uint32_t>(status));
  const std::wstring data = run_value(executable);
  // REG_SZ with its closing NUL, as the system's own tools store it.
  status =
      ::RegSetValueExW(key, kRunValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS) return system_message(static_cast<std::uint32_t>(status));
  return std::nullopt;
}

}  // namespace

std::wstring run_value(const std::filesystem::path& executable) {
  return L"\"" + executable.native() + L"\" --minimized";
}

std::optional<std::string> set_autostart_for(AutostartChange change,
                                             const std::filesystem::path& executable) {
  if (change == AutostartChange::TurnOff) return remove_value(kRunKeyPath, kRunValueName);
  if (auto failed = write_run_value(executable)) return failed;
  // A mark left by the startup manager would keep the entry from starting although the user has
  // just turned it on here. Without it the entry counts as enabled.
  if (change == AutostartChange::TurnOn) {
    return remove_value(kStartupApprovedKeyPath, kRunValueName);
  }
  return std::nullopt;
}

}  // namespace windows

namespace {

std::optional<std::string> change_autostart(windows::AutostartChange change) {
  auto executable = executable_path();
  if (auto* reason = std::get_if<std::string>(&executable)) return *reason;
  return windows::set_autostart_for(change, std::get<std::filesystem::path>(executable));
}

}  // namespace

std::optional<std::string> set_autostart(bool enable) {
  return change_autostart(enable ? windows::AutostartChange::TurnOn
                                 : windows::AutostartChange::TurnOff);
}

std::optional<std::string> rewrite_autostart() {
  return change_autostart(windows::AutostartChange::Rewrite);
}

}  // namespace platform
