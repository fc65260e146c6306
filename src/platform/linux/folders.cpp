/*
 * Finds the user's standard folders on Linux. The home folder comes from HOME, or else from the
 * password database. The configuration folder comes from XDG_CONFIG_HOME, or else is home/.config.
 * Documents comes from the XDG_DOCUMENTS_DIR line of user-dirs.dirs, or else is home/Documents,
 * and temporary files go to TMPDIR, or else /tmp. An environment value counts only when it starts
 * with '/'; otherwise the next source is tried. Every lookup but the temporary folder gives
 * nullopt when no source yields a path.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/filesystem.h"

namespace platform {
namespace {

// An unset variable and a relative one are treated alike, so HOME=foo falls back exactly as a
// missing HOME does.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> config_home() {
  if (auto dir = absolute_env("XDG_CONFIG_HOME")) return dir;
  if (auto home = profile_folder()) return *home / ".config";
  return std::nullopt;
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a quoted path, absolute or "$HOME/..."
std::optional<std::filesystem::path> documents_from_user_dirs(const std::filesystem::path& home) {
  auto config = config_home();
  if (!config) return std::nullopt;
  // The read is capped at 1 << 20 bytes; when nothing comes back, documents_folder uses
  // home/Documents.
  auto content = read_whole_file(*config / "user-dirs.dirs", 1 << 20);
  if (!content) return std::nullopt;
  // The scan does not stop at a match, so the last usable XDG_DOCUMENTS_DIR line in the file wins.
  std::optional<std::filesystem::path> found;
  std::size_t pos = 0;
  while (pos < content->size()) {
    std::size_t end = content->find('\n', pos);
    if (end == std::string::npos) end = content->size();
    std::string_view line(content->data() + pos, end - pos);
    pos = end + 1;
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=\"";
    if (line.substr(0, key.size()) != key) continue;
    line.remove_prefix(key.size());
    // The value runs to the last quote on the line: for XDG_DOCUMENTS_DIR="$HOME/Docs" it is
    // $HOME/Docs.
    const std::size_t quote = line.rfind('"');
    if (quote == std::string_view::npos) continue;
    std::string_view value = line.substr(0, quote);
    constexpr std::string_view home_prefix = "$HOME";
    // Example: $HOME/Docs and $HOME//Docs both lose the prefix and the slashes and become
    // home/Docs.
    if (value.substr(0, home_prefix.size()) == home_prefix) {
      value.remove_prefix(home_prefix.size());
      while (!value.empty() && value.front() == '/')
        value.remove_prefix(1);
      // "$HOME/" alone means the desktop-less home folder; it is no Documents folder.
      if (value.empty()) continue;
      found = home / std::string(value);
    } else if (!value.empty() && value.front() == '/') {
      found = std::filesystem::path(std::string(value));
    }
  }
  return found;
}

}  // namespace

std::optional<std::filesystem::path> profile_folder() {
  if (auto home = absolute_env("HOME")) return home;
  // A fixed 16 KiB buffer: when getpwuid_r returns nonzero, has no entry or gives a relative
  // directory, the result is nullopt and nothing is retried.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir && result->pw_dir[0] == '/') {
    return std::filesystem::path(result->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> roaming_data_folder() {
  return config_home();
}

std::optional<std::filesystem::path> documents_folder() {
  auto home = profile_folder();
  if (!home) return std::nullopt;
  if (auto dir = documents_from_user_dirs(*home)) return dir;
  return *home / "Documents";
}

std::filesystem::path temporary_folder() {
  if (auto dir = absolute_env("TMPDIR")) return *dir;
  return "/tmp";
}

}  // namespace platform
