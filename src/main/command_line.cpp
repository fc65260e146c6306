#include "main/command_line.h"

CommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  for (std::string_view argument : arguments) {
    if (argument == "--uninstall") line.uninstall = true;
    if (argument == "--purge") line.purge = true;
    if (argument == "--minimized") line.minimized = true;
  }
  return line;
}
