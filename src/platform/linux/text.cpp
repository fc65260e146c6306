#include "platform/text.h"

namespace platform {

std::string path_to_text(const std::filesystem::path& path) {
  return to_valid_utf8(path.native());
}

std::string_view path_text_view(const std::filesystem::path& path, std::string& storage) {
  if (is_valid_utf8(path.native())) return path.native();
  storage = to_valid_utf8(path.native());
  return storage;
}

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) {
  if (!is_valid_utf8(path.native())) return std::nullopt;
  return path.native();
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

}  // namespace platform
