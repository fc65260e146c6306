#pragma once
// A save's path as text, the key of its cache entry, together with the hash the cache's map uses.
// Worked out once when a save is listed, so that the lookups of every frame neither convert nor
// hash the path again.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// A path in the system's own characters (bytes on Linux, UTF-16 on Windows). Saves are kept and
// looked up by their paths this way: making a std::filesystem::path splits its text into parts,
// which thousands of saves would pay for on every pass.
using PathText = std::filesystem::path::string_type;

struct PathKey {
  std::string text;  // the full path as text, invalid sequences replaced by U+FFFD
  std::size_t hash = 0;

  bool operator==(const PathKey&) const = default;
};

// Lets the cache be searched by a text view without building a string first, or by a `PathKey`
// without hashing at all. Not noexcept on purpose: the standard library then keeps each key's
// hash beside it, so a lookup compares long path texts only when their hashes match.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
  std::size_t operator()(const PathKey& key) const { return key.hash; }
};

inline bool operator==(const PathKey& key, std::string_view text) {
  return key.text == text;
}

PathKey path_key(const std::filesystem::path& path);
