/*
 * Turns Linux paths, whose native form is a byte string, into text: path_to_text always yields
 * text through to_valid_utf8, while path_to_utf8 refuses bytes that are not valid UTF-8.
 */
#include "platform/text.h"

namespace platform {

std::string native_to_text(const std::filesystem::path::string_type& native) {
  return to_valid_utf8(native);
}

std::string path_to_text(const std::filesystem::path& path) {
  return native_to_text(path.native());
}

// Absent rather than altered, so that path_from_utf8 of a returned text gives back the same native
// bytes.
std::optional<std::string> path_to_utf8(const std::filesystem::path& path) {
  if (!is_valid_utf8(path.native())) return std::nullopt;
  return path.native();
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

}  // namespace platform
