#pragma once
// The Run value that starts the program at sign-in, and the `reg` command lines that write and
// remove it. Declared here for the autostart entry's tests.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::windows {

inline constexpr wchar_t kRunKey[] = L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"Kestrow";

// The value's data: the executable's path in double quotes, a space and "--minimized".
std::wstring run_value(const std::filesystem::path& executable);

// The arguments given to `reg` to add the value for `executable`, or to delete it.
std::vector<std::wstring> reg_arguments(bool enable, const std::filesystem::path& executable);

// Writes or removes the value through `reg`; absent on success, else `reg`'s own words.
std::optional<std::string> set_autostart_for(bool enable, const std::filesystem::path& executable);

}  // namespace platform::windows
