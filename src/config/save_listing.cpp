#include "config/save_listing.h"

#include <algorithm>

#include "config/games_folders.h"
#include "platform/filesystem.h"
#include "platform/text.h"

namespace {

// Position of the last "." that starts an extension, or npos.
std::size_t extension_dot(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == 0 ? std::string::npos : dot;
}

void sort_newest_first(std::vector<SaveFile>& saves) {
  std::stable_sort(saves.begin(), saves.end(),
                   [](const SaveFile& a, const SaveFile& b) { return a.mtime > b.mtime; });
}

}  // namespace

bool is_save_name(const std::string& file_name) {
  const std::size_t dot = extension_dot(file_name);
  if (dot == std::string::npos || file_name.size() - dot != 3) return false;
  const char f = file_name[dot + 1], m = file_name[dot + 2];
  return (f == 'f' || f == 'F') && (m == 'm' || m == 'M');
}

std::string save_display_name(const std::string& file_name) {
  const std::size_t dot = extension_dot(file_name);
  return platform::to_valid_utf8(std::string_view(file_name).substr(0, dot));
}

std::vector<std::filesystem::path> scan_list(
    const std::vector<std::filesystem::path>& discovered,
    const std::optional<std::filesystem::path>& games_dir) {
  std::vector<std::filesystem::path> folders = discovered;
  if (games_dir && platform::is_existing_folder(*games_dir)) {
    const bool listed = std::any_of(folders.begin(), folders.end(), [&](const auto& folder) {
      return same_resolved_folder(folder, *games_dir) || folder == *games_dir;
    });
    if (!listed) folders.push_back(*games_dir);
  }
  return folders;
}

std::vector<SaveFile> list_saves(const std::vector<std::filesystem::path>& folders) {
  std::vector<SaveFile> all;
  for (const auto& folder : folders) {
    for (auto& entry : platform::list_folder(folder)) {
      if (!is_save_name(entry.name)) continue;
      std::string name = save_display_name(entry.name);
      all.push_back(SaveFile{folder / entry.name, std::move(name), entry.size, entry.mtime});
    }
  }
  // One stable sort of the folders' entries in scan-list order gives the same order as sorting
  // each folder and then the whole: equal times keep the folder order, then the listing order.
  sort_newest_first(all);
  return all;
}
