#include "config/data_dir.h"

#include "platform/folders.h"

std::filesystem::path data_dir() {
  const auto roaming = platform::roaming_data_folder();
  return (roaming ? *roaming : std::filesystem::path(".")) / "Kestrow";
}
