#pragma once
// The Run value that starts the program at sign-in, written and removed through the registry
// API, and the mark by which the system's startup manager keeps it from starting. Declared here
// for the autostart entry's tests.

#include <filesystem>
#include <optional>
#include <string>

namespace platform::windows {

// Under HKEY_CURRENT_USER.
inline constexpr wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The startup manager's "disabled" marks, one binary value per Run value of the same name.
inline constexpr wchar_t kStartupApprovedKeyPath[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr wchar_t kRunKey[] = L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"Kestrow";

// The value's data: the executable's path in double quotes, a space and "--minimized".
std::wstring run_value(const std::filesystem::path& executable);

// What happens to the entry.
enum class AutostartChange {
  TurnOn,   // the user asked for it: written, and any mark that keeps it from starting cleared
  Rewrite,  // pointed at `executable` again; a mark the user left in the startup manager stays
  TurnOff,  // removed; removing a value that is not there is success
};

// Absent on success, else the system's reason.
std::optional<std::string> set_autostart_for(AutostartChange change,
                                             const std::filesystem::path& executable);

}  // namespace platform::windows
