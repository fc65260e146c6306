// Windows paths are UTF-16 and may hold lone surrogates, which no UTF-8 text can carry.

#include "platform/text.h"

#include "platform/windows/wide_text.h"

namespace platform {

std::string native_to_text(const std::filesystem::path::string_type& native) {
  return windows::utf8_from_wide(native);
}

std::string path_to_text(const std::filesystem::path& path) {
  return native_to_text(path.native());
}

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) {
  bool valid = true;
  std::string text = windows::utf8_from_wide(path.native(), &valid);
  if (!valid) return std::nullopt;
  return text;
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(windows::wide_from_utf8(text));
}

}  // namespace platform
