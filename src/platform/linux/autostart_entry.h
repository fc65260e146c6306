#pragma once
// On Linux desktops the program started at sign-in is an XDG autostart entry, "kestrow.desktop"
// in the autostart folder of the user's configuration folder. Declared here for its tests.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The autostart entry's path; absent when the configuration folder is unknown.
std::optional<std::filesystem::path> autostart_entry_path();

// One argument of an Exec line, quoted so that a Desktop Entry reader gets it back unchanged.
std::string quote_exec_argument(std::string_view argument);

// The whole entry that starts `executable` with "--minimized".
std::string autostart_entry(std::string_view executable);

}  // namespace platform
