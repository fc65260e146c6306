#pragma once
// Sets and maps of save paths, as the shared state keeps them.

#include <filesystem>
#include <map>
#include <set>

// Orders paths by their stored text: all that the sets and maps below need, and far cheaper
// than comparing paths part by part, which a pass over thousands of saves would feel. A listed
// save's path text is looked up as it is, without making a path of it.
struct PathTextLess {
  using is_transparent = void;
  using Text = std::filesystem::path::string_type;
  static const Text& text(const std::filesystem::path& path) { return path.native(); }
  static const Text& text(const Text& text) { return text; }
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return text(a) < text(b);
  }
};
using PathSet = std::set<std::filesystem::path, PathTextLess>;
template <typename T>
using PathMap = std::map<std::filesystem::path, T, PathTextLess>;
