#pragma once
// The running program and the programs it hands work to.

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// The absolute path of the running executable, or the system's reason why it is unknown.
std::variant<std::filesystem::path, std::string> executable_path();

// An address the browser may be given: http:// or https:// (in any case), on a single line.
// Anything else (a file, a program's own scheme, an option-like text) could make the opener run
// or reveal something local.
bool is_web_address(std::string_view url);

// Gives the memory that the program has freed but the allocator still holds back to the system,
// after a burst of short-lived allocations (start-up, a rebuild of the font atlas).
void return_free_memory();

// Opens an http:// or https:// address in the user's web browser without waiting for it; any
// other address is refused (false). True when the opener was started.
bool open_in_browser(const std::string& url);

// Opens a folder in the file manager without waiting for it; false when only a relative path is
// given or the opener could not be started.
bool open_folder(const std::filesystem::path& folder);

// The operating system and its version as one line, for the program's log.
std::string system_description();

}  // namespace platform
