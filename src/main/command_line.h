#pragma once
// The switches of the command line. Each argument is compared with the whole switch, exactly;
// the position does not matter and anything else is ignored.

#include <string>
#include <string_view>
#include <vector>

struct CommandLine {
  bool help = false;       // print the switches and exit
  bool version = false;    // print the version and exit
  bool uninstall = false;  // remove the autostart entry and exit
  bool purge = false;      // with uninstall: also the stored token and the data folder
  bool minimized = false;  // start with the window hidden in the tray
};

CommandLine parse_command_line(const std::vector<std::string_view>& arguments);

// What "--help" prints: the synopsis and each switch with its description, the same words as the
// manual page's (a test compares the two).
std::string usage_text();

// What "--version" prints: the program's name and version, one line.
std::string version_text();
