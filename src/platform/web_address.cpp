#include <cctype>

#include "platform/process.h"

namespace platform {

namespace {

bool starts_without_case(std::string_view text, std::string_view head) {
  if (text.size() < head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    // Only `text` is lowered, so `head` must be given in lowercase.
    if (std::tolower(static_cast<unsigned char>(text[i])) != head[i]) return false;
  }
  return true;
}

}  // namespace

bool is_web_address(std::string_view url) {
  if (!starts_without_case(url, "http://") && !starts_without_case(url, "https://")) return false;
  return url.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace platform
