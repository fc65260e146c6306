#pragma once
// Starting the program hidden in the tray when the user signs in, as the settings offer it.

#include <optional>
#include <string>

// Turns starting with the system on or off for the running executable. Absent on success, else
// the system's reason (shown after "Couldn't change startup: ").
std::optional<std::string> set_start_with_system(bool enable);

// While the setting is on, each start points the entry at wherever the program now lives; the
// user's own choice in the system's startup manager is kept. Failures are ignored by the caller.
std::optional<std::string> refresh_start_with_system();
