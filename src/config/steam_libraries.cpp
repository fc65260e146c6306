#include "config/steam_libraries.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/filesystem.h"
#include "platform/text.h"

namespace {

// libraryfolders.vdf lists a few folders; anything much larger is not one.
constexpr std::uint64_t kMaxVdfBytes = 1 << 20;

// The next quoted string of the text from `at`, unescaped, moving `at` past it; absent at the end
// of the text or when a string is not terminated.
std::optional<std::string> next_string(std::string_view text, std::size_t& at) {
  for (;;) {
    at = text.find_first_of("\"/", at);
    if (at == std::string_view::npos) return std::nullopt;
    if (text[at] == '/') {  // a "//" comment runs to the end of its line
      if (at + 1 < text.size() && text[at + 1] == '/') {
        at = text.find('\n', at);
        if (at == std::string_view::npos) return std::nullopt;
      } else {
        ++at;
      }
      continue;
    }
    break;
  }
  std::string value;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      at = i + 1;
      return value;
    }
    if (c == '\\' && i + 1 < text.size()) {
      const char escaped = text[++i];
      value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
    } else {
      value += c;
    }
  }
  return std::nullopt;
}

void add_library(std::vector<std::filesystem::path>& libraries, std::filesystem::path folder) {
  if (!platform::is_existing_folder(folder)) return;
  const auto resolved = platform::canonical_path(folder);
  const bool known = std::any_of(libraries.begin(), libraries.end(), [&](const auto& library) {
    return platform::canonical_path(library) == resolved;
  });
  if (!known) libraries.push_back(std::move(folder));
}

}  // namespace

std::vector<std::string> library_paths_in_vdf(std::string_view text) {
  std::vector<std::string> paths;
  std::size_t at = 0;
  while (auto key = next_string(text, at)) {
    if (*key != "path") continue;
    auto value = next_string(text, at);
    if (!value) break;
    paths.push_back(std::move(*value));
  }
  return paths;
}

std::vector<std::filesystem::path> steam_libraries(const std::filesystem::path& home) {
  const std::filesystem::path installations[] = {
      home / ".local" / "share" / "Steam",
      home / ".steam" / "steam",
      home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam",
      home / ".var" / "app" / "com.valvesoftware.Steam" / "data" / "Steam",
  };
  std::vector<std::filesystem::path> libraries;
  for (const auto& installation : installations)
    add_library(libraries, installation);
  const std::size_t own = libraries.size();
  for (std::size_t i = 0; i < own; ++i) {
    const auto vdf =
        platform::read_whole_file(libraries[i] / "steamapps" / "libraryfolders.vdf", kMaxVdfBytes);
    if (!vdf) continue;
    for (const auto& listed : library_paths_in_vdf(*vdf)) {
      const std::filesystem::path folder = platform::path_from_utf8(listed);
      if (folder.is_absolute()) add_library(libraries, folder);
    }
  }
  return libraries;
}

std::vector<std::filesystem::path> steam_prefix_documents(
    const std::vector<std::filesystem::path>& libraries) {
  std::vector<std::filesystem::path> documents;
  for (const auto& library : libraries) {
    const auto compatdata = library / "steamapps" / "compatdata";
    std::vector<std::filesystem::path::string_type> prefixes;
    for (const auto& entry : platform::list_folder(compatdata))
      prefixes.push_back(entry.name);
    std::sort(prefixes.begin(), prefixes.end());
    for (const auto& prefix : prefixes) {
      auto folder = compatdata / prefix / "pfx" / "drive_c" / "users" / "steamuser" / "Documents";
      // Most prefixes belong to other games; only those with the maker's folder can hold ours,
      // and leaving the rest out here saves looking in each of them for every game version.
      if (platform::is_existing_folder(folder / "Sports Interactive")) {
        documents.push_back(std::move(folder));
      }
    }
  }
  return documents;
}
