#pragma once
// Games run through Steam's compatibility layer keep their documents inside a Windows prefix per
// game, in every Steam library: the game's saves are there rather than under the user's own
// Documents.

#include <filesystem>
#include <string_view>
#include <vector>

// The Steam libraries under a home folder: each Steam installation (the usual one, the older
// link to it, the Flatpak one) and the further libraries its libraryfolders.vdf names; each
// existing one once, in that order.
std::vector<std::filesystem::path> steam_libraries(const std::filesystem::path& home);

// The Documents folder of the Windows user inside each game prefix of the libraries that holds a
// "Sports Interactive" folder, in library order and by prefix name within a library.
std::vector<std::filesystem::path> steam_prefix_documents(
    const std::vector<std::filesystem::path>& libraries);

// The values of every "path" key in the text of a libraryfolders.vdf. Reading stops, keeping what
// it has, where the text stops making sense.
std::vector<std::string> library_paths_in_vdf(std::string_view text);
