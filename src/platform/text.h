#pragma once
// Conversions between paths and UTF-8 text.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The path as UTF-8 text with every invalid sequence replaced by U+FFFD.
std::string path_to_text(const std::filesystem::path& path);

// A path or a name in the system's own characters as UTF-8 text, every invalid sequence replaced
// by U+FFFD.
std::string native_to_text(const std::filesystem::path::string_type& native);

// The path as UTF-8 text, absent when it cannot be expressed as valid Unicode.
std::optional<std::string> path_to_utf8(const std::filesystem::path& path);

// A path from UTF-8 text.
std::filesystem::path path_from_utf8(std::string_view text);

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD (maximal subparts, as browsers do).
std::string to_valid_utf8(std::string_view bytes);

// True when `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace platform
