#pragma once
// Starting the program hidden in the tray when the user signs in, as the settings offer it.

#include <optional>
#include <string>

// Turns starting with the system on or off for the running executable. Absent on success, else
// the system's reason (shown after "Couldn't change startup: ").
std::optional<std::string> set_start_with_windows(bool enable);
