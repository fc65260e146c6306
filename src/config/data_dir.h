#pragma once
// The per-user data folder that holds config.json and cache.json, and its removal.

#include <filesystem>
#include <optional>

// The roaming application-data folder joined with "Kestrow", or "Kestrow" under the current
// folder when that is unknown. It is not created here.
std::filesystem::path data_dir();

// The data folder under a roaming folder, only where that is a known absolute folder: absent
// when the system cannot say where it is (the fallback under the current folder is never it).
std::optional<std::filesystem::path> located_data_dir(
    const std::optional<std::filesystem::path>& roaming);

// Removes the program's own files from the data folder under `roaming` by their names (config.json,
// cache.json, the log and the log moved aside, and the temporary names they are written through),
// then the folder itself if nothing else is left in it. A link or junction is removed as a link,
// never entered. Nothing at all is removed when the folder cannot be located: a folder under the
// current one might be anybody's. True when the folder is gone.
bool remove_data_dir(const std::optional<std::filesystem::path>& roaming);
