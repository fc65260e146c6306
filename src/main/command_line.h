#pragma once
// The switches of the command line. Each argument is compared with the whole switch, exactly;
// the position does not matter and anything else is ignored.

#include <string_view>
#include <vector>

struct CommandLine {
  bool uninstall = false;  // remove the autostart entry and exit
  bool purge = false;      // with uninstall: also the stored token and the data folder
  bool minimized = false;  // start with the window hidden in the tray
};

CommandLine parse_command_line(const std::vector<std::string_view>& arguments);
