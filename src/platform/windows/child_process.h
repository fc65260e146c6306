#pragma once
// Running one of the system's console programs without a console window and collecting what it
// says. Declared here for the autostart entry and its tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::windows {

// One argument quoted by the rules Windows programs split their command line with, so that the
// program receives it unchanged: quotes only where needed, backslashes doubled only before a
// quote.
std::wstring quote_argument(std::wstring_view argument);

// The full path of a program in the system folder (for example "reg.exe"), so that no program
// of that name in the current folder or on the search path is started instead.
std::variant<std::filesystem::path, std::string> system_program(std::wstring_view name);

struct ChildOutcome {
  std::uint32_t exit_code = 0;
  std::string output;  // its standard output, as bytes
  std::string errors;  // its standard error, as bytes
};

// Starts the program with these arguments, without a console window and without standard input,
// and waits for it to end. The system's reason when it could not be started.
std::variant<ChildOutcome, std::string> run_hidden(const std::filesystem::path& program,
                                                   const std::vector<std::wstring>& arguments);

}  // namespace platform::windows
