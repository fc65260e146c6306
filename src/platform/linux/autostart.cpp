#include "platform/autostart.h"

#include <system_error>
#include <variant>

#include "platform/filesystem.h"
#include "platform/folders.h"
#include "platform/linux/autostart_entry.h"
#include "platform/process.h"
#include "platform/text.h"

namespace platform {

std::optional<std::filesystem::path> autostart_entry_path() {
  auto config = roaming_data_folder();
  if (!config) return std::nullopt;
  return *config / "autostart" / "kestrow.desktop";
}

std::string quote_exec_argument(std::string_view argument) {
  // Inside double quotes the Exec rules want " ` $ \ escaped with a backslash, and a literal
  // percent sign doubled. The value as a whole is then a string of the key file, whose own escapes
  // apply first when read: each backslash is doubled again and control characters are escaped.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::string autostart_entry(std::string_view executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Kestrow\n"
         "Comment=Keeps your Football Manager careers in step with your profile\n"
         "Exec=" +
         quote_exec_argument(executable) +
         " --minimized\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> set_autostart(bool enable) {
  const auto entry = autostart_entry_path();
  if (!entry) return std::string("the configuration folder is unknown");
  if (!enable) return remove_file_explained(*entry);

  auto executable = executable_path();
  if (auto* reason = std::get_if<std::string>(&executable)) return *reason;
  const auto text = path_to_utf8(std::get<std::filesystem::path>(executable));
  // A desktop entry is UTF-8 text; a path that is not cannot be written into it faithfully.
  if (!text) return std::string("the program's path is not valid UTF-8");

  const std::filesystem::path folder = entry->parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return error.message();
  return replace_file_explained(folder, entry->filename().string(), autostart_entry(*text));
}

// The desktop entry has no mark of its own that the user sets elsewhere: writing it again is all.
std::optional<std::string> rewrite_autostart() {
  return set_autostart(true);
}

}  // namespace platform
