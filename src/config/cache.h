#pragma once
// What the program has learned and synced per save, kept in cache.json in the data folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "api/save_summary.h"
#include "config/path_key.h"

struct FileEntry {
  std::uint64_t size = 0;              // the version that `summary` or `error` belongs to
  std::uint64_t mtime = 0;             // whole Unix seconds
  std::optional<SaveSummary> summary;  // may hold JSON null: summarized, but nothing returned
  std::optional<std::uint64_t> synced_mtime;
  std::optional<std::string> error;

  bool operator==(const FileEntry&) const = default;
};

struct Cache {
  // Keyed by the save's path text (see `cache_key`).
  std::unordered_map<std::string, FileEntry, TextHash, std::equal_to<>> files;

  // The cache from cache.json; empty when the file is missing, unreadable or damaged.
  static Cache load();
  // Writes cache.json atomically; a failure is silent and leaves the previous file in place.
  // The same as `write_cache_file(encode_cache(cache))`.
  static void save(const Cache& cache);

  const FileEntry* find(std::string_view path_text) const;
  // The entry of a listed save (`SaveFile::path_key`), found without hashing its path again.
  const FileEntry* find(const PathKey& key) const;
  // The entry for the path text, created with the defaults when missing.
  FileEntry& entry(const std::string& path_text);

  bool operator==(const Cache&) const = default;
};

// The key of a save in `files`: its full path as text, invalid sequences replaced by U+FFFD.
std::string cache_key(const std::filesystem::path& save_path);

// The cache in the bytes of a cache.json; absent when they are damaged in any way.
std::optional<Cache> decode_cache(std::string_view bytes);

// The bytes of cache.json. Quick and touching no disk, so that it can run while the record is
// locked, with the write left for afterwards. Throws only when memory runs out.
std::string encode_cache(const Cache& cache);

// Writes the bytes as cache.json atomically and durably, creating the data folder when needed; a
// failure is silent and leaves the previous file in place.
void write_cache_file(std::string_view bytes);
