#pragma once
// Starting the program when the user signs in: the operating system's list of programs started
// at sign-in holds the running executable with "--minimized", so it starts hidden in the tray.

#include <optional>
#include <string>

namespace platform {

// Adds (enable) or removes (disable) the running executable in that list. Absent on success
// (removing an entry that does not exist is success), else the system's reason.
std::optional<std::string> set_autostart(bool enable);

}  // namespace platform
