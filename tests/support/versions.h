#pragma once
// Versions around the program's own, made from the build's version, for tests of what counts as
// newer: a release changes the program's version without changing any of these tests.

#include <cstdint>
#include <string>
#include <string_view>

#include "version_info.h"

namespace test_versions {

struct Triple {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
};

// The build's version is always "MAJOR.MINOR.PATCH" (CMake's project version).
inline Triple split(std::string_view text) {
  Triple parts;
  std::uint32_t* fields[] = {&parts.major, &parts.minor, &parts.patch};
  int field = 0;
  for (const char c : text) {
    if (c == '.') {
      if (++field == 3) break;
    } else {
      *fields[field] = *fields[field] * 10 + static_cast<std::uint32_t>(c - '0');
    }
  }
  return parts;
}

inline std::string join(std::uint32_t major, std::uint32_t minor, std::uint32_t patch) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

}  // namespace test_versions

// The program's version, "MAJOR.MINOR.PATCH".
inline std::string program_version() {
  return KESTROW_PROJECT_VERSION;
}

inline std::string next_patch_version() {
  const auto v = test_versions::split(KESTROW_PROJECT_VERSION);
  return test_versions::join(v.major, v.minor, v.patch + 1);
}

inline std::string next_minor_version() {
  const auto v = test_versions::split(KESTROW_PROJECT_VERSION);
  return test_versions::join(v.major, v.minor + 1, 0);
}

inline std::string next_major_version() {
  const auto v = test_versions::split(KESTROW_PROJECT_VERSION);
  return test_versions::join(v.major + 1, 0, 0);
}

// A version just before the program's: the patch before, or when the patch is 0 a late patch of
// the minor or major version before. The program's version is never 0.0.0.
inline std::string previous_version() {
  const auto v = test_versions::split(KESTROW_PROJECT_VERSION);
  if (v.patch > 0) return test_versions::join(v.major, v.minor, v.patch - 1);
  if (v.minor > 0) return test_versions::join(v.major, v.minor - 1, 99);
  return test_versions::join(v.major - 1, 99, 99);
}
