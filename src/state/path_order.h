#pragma once
// Sets and maps of save paths, as the shared state keeps them: by their text (see `PathText`).

#include <filesystem>
#include <map>
#include <set>

#include "config/path_key.h"

// Orders paths by their text: all that the sets and maps below need, and far cheaper than
// comparing paths part by part, which a pass over thousands of saves would feel. A
// std::filesystem::path is looked up by its text as it is, without a copy.
struct PathTextLess {
  using is_transparent = void;
  static const PathText& text(const std::filesystem::path& path) { return path.native(); }
  static const PathText& text(const PathText& text) { return text; }
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return text(a) < text(b);
  }
};
using PathSet = std::set<PathText, PathTextLess>;
template <typename T>
using PathMap = std::map<PathText, T, PathTextLess>;
