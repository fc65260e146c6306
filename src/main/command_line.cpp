/*
 * Turns the argument list into switch flags and builds the texts that "--help" and "--version"
 * print. usage_text puts the synopsis first, then each entry of kSwitches in order, its name on
 * one line and its description wrapped by wrapped to 72 characters under a six-space indent.
 */
#include "main/command_line.h"

#include <array>

#include "update/version.h"

namespace {

struct Switch {
  std::string_view name;
  std::string_view description;
};

// In the order of the manual page's OPTIONS.
constexpr std::array kSwitches = {
    Switch{"--minimized", "Start with the window hidden in the tray."},
    Switch{"--uninstall", "Remove the autostart entry and exit; a running instance is left alone."},
    Switch{"--purge",
           "Together with --uninstall, also delete the stored sign-in token and the data folder."},
    Switch{"--help", "Print these switches and exit."},
    Switch{"--version", "Print the version and exit."},
};

// Breaks `text` into lines of at most `width` characters, each started by `indent`.
std::string wrapped(std::string_view text, std::string_view indent, std::size_t width) {
  std::string out;
  std::string line;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    // A word goes on a new line when adding it with its space would pass the width: at width 10,
    // "aa bbb" (6) plus " cccc" makes 11, so "aa bbb" is flushed. A word longer than the width is
    // never split and fills a line of its own.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += std::string(indent) + line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  // Flushes the last, unfinished line; an empty text gives an empty string.
  if (!line.empty()) out += std::string(indent) + line + "\n";
  return out;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  for (std::string_view argument : arguments) {
    if (argument == "--help") line.help = true;
    if (argument == "--version") line.version = true;
    if (argument == "--uninstall") line.uninstall = true;
    if (argument == "--purge") line.purge = true;
    if (argument == "--minimized") line.minimized = true;
  }
  return line;
}

std::string usage_text() {
  std::string text =
      "Usage: kestrow [--minimized]\n"
      "       kestrow --uninstall [--purge]\n"
      "       kestrow --help | --version\n"
      "\n"
      "Keeps your Football Manager careers in step with your profile.\n"
      "\n"
      "Options:\n";
  for (const Switch& option : kSwitches) {
    text += "  " + std::string(option.name) + "\n";
    text += wrapped(option.description, "      ", 72);
  }
  return text;
}

std::string version_text() {
  return "kestrow " + std::string(CURRENT_VERSION) + "\n";
}
