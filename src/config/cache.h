#pragma once
// What the program has learned and synced per save, kept in cache.json in the data folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "api/save_summary.h"
#include "config/path_key.h"

struct FileEntry {
  std::uint64_t size = 0;              // the version that `summary` or `error` belongs to
  std::uint64_t mtime = 0;             // whole Unix seconds
  std::optional<SaveSummary> summary;  // may hold JSON null: summarized, but nothing returned
  std::optional<std::uint64_t> synced_mtime;
  std::optional<std::string> error;
  // When this version of the save first failed, in whole Unix seconds, so that how long a save
  // has failed counts across restarts. Absent in files written before it was kept: the failure
  // then counts from when this run first saw it.
  std::optional<std::uint64_t> error_since;
  // What kind of failure `error` is; absent in files written before it was kept (and for a job
  // that failed unexpectedly), when `error_is_about_the_file` reads the text as those did.
  std::optional<ApiErrorKind> error_kind;

  bool operator==(const FileEntry&) const = default;
};

// True when the entry's error says the save itself cannot be read, so that only a new version of
// the file can mend it.
bool error_is_about_the_file(const FileEntry& entry);

// Records a failure of the version of the save that the entry describes (its `size` and `mtime`),
// keeping the moment of the first failure when that same version failed before.
// `text` is the error as kept for the player to read, `kind` absent for a failure of no kind.
void record_failure(FileEntry& entry, std::string text, std::optional<ApiErrorKind> kind,
                    std::uint64_t wall_now, bool same_version);

// Forgets the entry's failure: the version was read or synced.
void clear_failure(FileEntry& entry);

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
