#pragma once
// Turning the games folders into the list of saves the rest of the program works on.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/path_key.h"

// A listed save keeps its path as text (see `PathText`); a std::filesystem::path is made of it only
// where a file is opened or a job is asked for (the conversion is implicit).
struct SaveFile {
  PathText path;  // the folder joined with the entry's name

  std::string name;  // the file name without its last extension, as valid UTF-8
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;  // whole Unix seconds
  // Its data lives only in the cloud, as the listing found it: it is not read (reading would
  // fetch the whole save) until the system keeps it on this computer again.
  bool online_only = false;

  SaveFile() = default;
  SaveFile(const std::filesystem::path& save_path, std::string display_name,
           std::uint64_t file_size, std::uint64_t file_mtime)
      : path(save_path.native()),
        name(std::move(display_name)),
        size(file_size),
        mtime(file_mtime),
        path_key_(::path_key(save_path)) {}

  // The key of the save's cache entry, made from `path` when the save was listed (a listed save
  // is never pointed at another file; a new listing makes new values).
  const PathKey& path_key() const { return path_key_; }

  bool operator==(const SaveFile&) const = default;

 private:
  // For the listing, which makes the key from the same texts as the path without converting the
  // whole path again.
  SaveFile(PathText save_path, std::string display_name, std::uint64_t file_size,
           std::uint64_t file_mtime, PathKey key)
      : path(std::move(save_path)),
        name(std::move(display_name)),
        size(file_size),
        mtime(file_mtime),
        path_key_(std::move(key)) {}
  friend std::vector<SaveFile> list_saves(const std::vector<std::filesystem::path>& folders);

  PathKey path_key_;
};

// What the row of a save whose data lives only in the cloud says, and why it is not read.
inline constexpr const char* kOnlineOnlyText =
    "Online only: open the save in the game once, or choose \"Always keep on this device\"";

// The discovered folders in their order, then `games_dir` when it is an existing folder that is
// not already listed (by resolved form or as the same path).
std::vector<std::filesystem::path> scan_list(const std::vector<std::filesystem::path>& discovered,
                                             const std::optional<std::filesystem::path>& games_dir);

// Every ".fm" entry directly inside the folders (any letter case, folders included), newest
// first; saves with the same time keep the folder order, then the listing order.
std::vector<SaveFile> list_saves(const std::vector<std::filesystem::path>& folders);

// True when the name's extension (the text after its last ".", which must not be the first
// character) is "fm" in any ASCII letter case.
bool is_save_name(const std::string& file_name);

// The file name without its last extension, as valid UTF-8.
std::string save_display_name(const std::string& file_name);
