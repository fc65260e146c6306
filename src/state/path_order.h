#pragma once
// Sets and maps of save paths, as the shared state keeps them.

#include <filesystem>
#include <map>
#include <set>

// Orders paths by their stored text: all that the sets and maps below need, and far cheaper
// than comparing paths part by part, which a pass over thousands of saves would feel.
struct PathTextLess {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
    return a.native() < b.native();
  }
};
using PathSet = std::set<std::filesystem::path, PathTextLess>;
template <typename T>
using PathMap = std::map<std::filesystem::path, T, PathTextLess>;
