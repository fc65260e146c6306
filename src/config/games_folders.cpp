/*
 * Collects the places where the game's Documents can live and looks in each for a supported
 * version's "games" folder. `document_bases` gathers the user's Documents, the profile's OneDrive
 * Documents and the Documents of each Steam prefix. `discover_games_folders` tries every version
 * against every base and keeps only folders that do not resolve to one already found.
 */
#include "config/games_folders.h"

#include <algorithm>
#include <array>

#include "config/steam_libraries.h"
#include "platform/filesystem.h"
#include "platform/folders.h"

namespace {

// The order of this array sets the result order: every base is searched for one version before the
// next version is tried.
constexpr std::array<const char*, 3> kGameFolders = {"Football Manager 27", "Football Manager 26",
                                                     "Football Manager 2024"};

}  // namespace

std::vector<std::filesystem::path> document_bases() {
  std::vector<std::filesystem::path> bases;
  if (auto documents = platform::documents_folder()) bases.push_back(*documents);
  if (auto profile = platform::profile_folder()) {
    bases.push_back(*profile / "OneDrive" / "Documents");
    // Steam prefixes are searched only when the profile folder is known.
    for (auto& documents : steam_prefix_documents(steam_libraries(*profile)))
      bases.push_back(std::move(documents));
  }
  return bases;
}

bool same_resolved_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return platform::canonical_path(a) == platform::canonical_path(b);
}

std::vector<std::filesystem::path> discover_games_folders(
    const std::vector<std::filesystem::path>& bases) {
  std::vector<std::filesystem::path> found;
  for (const char* game : kGameFolders) {
    for (const auto& base : bases) {
      auto candidate = base / "Sports Interactive" / game / "games";
      if (!platform::is_existing_folder(candidate)) continue;
      // Comparing resolved forms keeps one folder reached through two bases only once, in the form
      // first found.
      const bool listed = std::any_of(found.begin(), found.end(), [&](const auto& known) {
        return same_resolved_folder(candidate, known);
      });
      if (!listed) found.push_back(std::move(candidate));
    }
  }
  return found;
}

std::vector<std::filesystem::path> discover_games_folders() {
  return discover_games_folders(document_bases());
}
