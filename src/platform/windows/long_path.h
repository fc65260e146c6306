#pragma once
// Paths as the system's file calls take them. A path of MAX_PATH characters or more reaches the
// file system only in its "\\?\" form unless the machine has long paths enabled (the program's
// manifest asks for them, but the machine's setting is off by default), so such a path is handed
// over in that form, made absolute and normalized first (the form is taken literally).

#include <filesystem>
#include <string>

namespace platform::windows {

// `path` unchanged when it is short or already in that form; otherwise "\\?\C:\..." or
// "\\?\UNC\server\share\..." for the same file.
std::wstring system_path(const std::filesystem::path& path);

}  // namespace platform::windows
