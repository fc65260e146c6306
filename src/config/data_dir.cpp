#include "config/data_dir.h"

#include <string>
#include <string_view>
#include <system_error>

#include "log/log.h"
#include "platform/filesystem.h"
#include "platform/folders.h"
#include "platform/temporary_name.h"
#include "platform/text.h"

namespace {

constexpr const char* kFolderName = "Kestrow";

// What the program itself keeps in the data folder: its two files, the log and the log moved
// aside, and the temporary names the files are written through.
bool is_own_file_name(std::string_view name) {
  for (const char* own : {"config.json", "cache.json"}) {
    if (name == own || platform::is_temporary_name_of(name, own)) return true;
  }
  return name == kLogFileName || name == kOlderLogFileName;
}

}  // namespace

std::filesystem::path data_dir() {
  const auto roaming = platform::roaming_data_folder();
  return (roaming ? *roaming : std::filesystem::path(".")) / kFolderName;
}

std::optional<std::filesystem::path> located_data_dir(
    const std::optional<std::filesystem::path>& roaming) {
  if (!roaming || !roaming->is_absolute()) return std::nullopt;
  return *roaming / kFolderName;
}

bool remove_data_dir(const std::optional<std::filesystem::path>& roaming) {
  const auto folder = located_data_dir(roaming);
  if (!folder) return false;
  // The program's own files by name, each removed as what the name itself is (a link as a link);
  // nothing else in the folder is touched, and no link or junction is ever entered.
  for (const auto& entry : platform::list_folder(*folder)) {
    const std::string name = platform::native_to_text(entry.name);
    if (is_own_file_name(name)) platform::remove_name(*folder / entry.name);
  }
  platform::remove_name(*folder);  // only when nothing else is left in it
  std::error_code ignored;
  return !std::filesystem::exists(std::filesystem::symlink_status(*folder, ignored));
}
