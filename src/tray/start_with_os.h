#pragma once
// Starting the program hidden in the tray when the user signs in: an XDG autostart entry,
// "kestrow.desktop" in the autostart folder of the user's configuration folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Writes (enable) or removes (disable) the autostart entry for the running executable. Absent on
// success (removing an entry that does not exist is success), else the system's reason.
std::optional<std::string> set_start_with_windows(bool enable);

// The autostart entry's path; absent when the configuration folder is unknown.
std::optional<std::filesystem::path> autostart_entry_path();

// One argument of an Exec line, quoted so that a Desktop Entry reader gets it back unchanged.
std::string quote_exec_argument(std::string_view argument);

// The whole entry that starts `executable` with "--minimized".
std::string autostart_entry(std::string_view executable);
