#pragma once
// Turning the games folders into the list of saves the rest of the program works on.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct SaveFile {
  std::filesystem::path path;  // the folder joined with the entry's name
  std::string name;            // the file name without its last extension, as valid UTF-8
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;  // whole Unix seconds

  bool operator==(const SaveFile&) const = default;
};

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
