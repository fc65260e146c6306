#pragma once
// Finding the game's "games" folders under the user's Documents, without asking the user.

#include <filesystem>
#include <optional>
#include <vector>

// The folders under which the game keeps its own: Documents, then the profile's
// OneDrive/Documents, each only when it can be determined, then the Documents of each Steam game
// prefix (for the game run through Steam's compatibility layer).
std::vector<std::filesystem::path> document_bases();

// Every existing "games" folder of a supported game version under the bases, each once (by its
// resolved form), in the form it was built: newest game version first, then base order.
std::vector<std::filesystem::path> discover_games_folders(
    const std::vector<std::filesystem::path>& bases);

// The same under `document_bases()`.
std::vector<std::filesystem::path> discover_games_folders();

// True when two paths lead to the same place: their resolved forms are equal, and two paths that
// cannot be resolved count as equal to each other.
bool same_resolved_folder(const std::filesystem::path& a, const std::filesystem::path& b);
