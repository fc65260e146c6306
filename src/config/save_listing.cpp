#include "config/save_listing.h"

#include <algorithm>

#include "config/games_folders.h"
#include "platform/filesystem.h"
#include "platform/text.h"

namespace {

// Position of the last "." that starts an extension, or npos.
template <typename Char>
std::size_t extension_dot(std::basic_string_view<Char> name) {
  const std::size_t dot = name.rfind(Char('.'));
  return dot == 0 ? std::string::npos : dot;
}

// Names are compared in the system's own characters (UTF-16 on Windows), so a listing is
// filtered before any name is converted.
template <typename Char>
bool has_save_extension(std::basic_string_view<Char> file_name) {
  const std::size_t dot = extension_dot(file_name);
  if (dot == std::string::npos || file_name.size() - dot != 3) return false;
  const Char f = file_name[dot + 1], m = file_name[dot + 2];
  return (f == Char('f') || f == Char('F')) && (m == Char('m') || m == Char('M'));
}

using NameView = std::basic_string_view<std::filesystem::path::value_type>;

bool is_separator(std::filesystem::path::value_type c) {
  return c == std::filesystem::path::preferred_separator || c == '/';
}

}  // namespace

bool is_save_name(const std::string& file_name) {
  return has_save_extension(std::string_view(file_name));
}

std::string save_display_name(const std::string& file_name) {
  const std::size_t dot = extension_dot(std::string_view(file_name));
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
  // Where a save was found: its folder's place in the scan list and its place in that folder's
  // listing. Saves are sorted as these small records; each SaveFile is then made once, in its
  // final place.
  struct Found {
    std::uint64_t mtime;
    std::uint32_t folder;
    std::uint32_t entry;
  };
  std::vector<std::vector<platform::FolderEntry>> listings;
  listings.reserve(folders.size());
  std::size_t entry_count = 0;
  for (const auto& folder : folders) {
    listings.push_back(platform::list_folder(folder));
    entry_count += listings.back().size();
  }
  std::vector<Found> found;
  found.reserve(entry_count);
  for (std::uint32_t folder_index = 0; folder_index < listings.size(); ++folder_index) {
    const auto& entries = listings[folder_index];
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (has_save_extension(NameView(entries[i].name)))
        found.push_back(Found{entries[i].mtime, folder_index, static_cast<std::uint32_t>(i)});
    }
  }
  // Newest first; equal times keep the scan-list order, then the listing order, which is the
  // order they were found in (the same order as a stable sort of each folder's saves and then of
  // them all).
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.mtime > b.mtime; });

  // A path is its folder's text, a separator unless the folder is empty or already ends in one,
  // and the entry's name, as joining the two as paths gives. The cache key is the same text
  // with invalid sequences replaced; a separator ends any sequence, so each part is repaired on
  // its own and the folder's part only once.
  struct Prefix {
    PathText path;
    std::string key;
  };
  std::vector<Prefix> prefixes;
  prefixes.reserve(folders.size());
  for (const auto& folder : folders) {
    PathText path = folder.native();
    if (!path.empty() && !is_separator(path.back()))
      path += std::filesystem::path::preferred_separator;
    std::string key = platform::path_to_text(path);
    prefixes.push_back(Prefix{std::move(path), std::move(key)});
  }

  std::vector<SaveFile> saves;
  saves.reserve(found.size());
  for (const Found& f : found) {
    const platform::FolderEntry& entry = listings[f.folder][f.entry];
    const Prefix& prefix = prefixes[f.folder];
    std::string valid_name = platform::native_to_text(entry.name);
    // Cut at an ASCII ".", valid text stays valid.
    std::string name = valid_name.substr(0, extension_dot(std::string_view(valid_name)));
    PathKey key;
    key.text.reserve(prefix.key.size() + valid_name.size());
    key.text += prefix.key;
    key.text += valid_name;
    key.hash = TextHash{}(key.text);
    PathText path;
    path.reserve(prefix.path.size() + entry.name.size());
    path += prefix.path;
    path += entry.name;
    saves.push_back(
        SaveFile(std::move(path), std::move(name), entry.size, entry.mtime, std::move(key)));
    saves.back().online_only = entry.online_only;
  }
  return saves;
}
