#pragma once
// Starting the program when the user signs in: the operating system's list of programs started
// at sign-in holds the running executable with "--minimized", so it starts hidden in the tray.

#include <optional>
#include <string>

namespace platform {

// Adds (enable) or removes (disable) the running executable in that list, as the user asks in
// the settings: when enabling, a mark by which the system's own startup manager keeps the entry
// from starting is cleared too. Absent on success (removing an entry that does not exist is
// success), else the system's reason.
std::optional<std::string> set_autostart(bool enable);

// Points the entry at the running executable again (each start while the setting is on), leaving
// any mark the user set in the system's startup manager as it is. Absent on success.
std::optional<std::string> rewrite_autostart();

}  // namespace platform
