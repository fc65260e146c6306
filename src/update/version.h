#pragma once
// Version texts as the service announces them, and how they are ordered against this program's
// own version.

#include <cstdint>
#include <string_view>
#include <vector>

// This program's version (the project's version in the build).
extern const std::string_view CURRENT_VERSION;

// A version text as numbers: trimmed of white space, split at every "." (empty parts included),
// each part an unsigned 32-bit decimal number with an optional leading "+"; any other part counts
// as 0. "0.1.10" is (0, 1, 10), "1..2" is (1, 0, 2), "2.0-beta" is (2, 0), "" is (0).
using VersionValue = std::vector<std::uint32_t>;
VersionValue parse_version(std::string_view text);

// Part by part from the left; when one is a prefix of the other, the longer is greater, so
// 0.1.2.0 comes after 0.1.2.
bool is_newer(std::string_view candidate, std::string_view than = CURRENT_VERSION);
