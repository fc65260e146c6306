#include "config/data_dir.h"

#include <system_error>

#include "platform/folders.h"

namespace {
constexpr const char* kFolderName = "Kestrow";
}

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
  std::error_code ignored;
  std::filesystem::remove_all(*folder, ignored);
  return !std::filesystem::exists(*folder, ignored);
}
