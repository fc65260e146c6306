#include "text/cut_text.h"

namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool continues_a_character(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

std::string cut_text(std::string_view text, std::size_t max_characters) {
  // A character takes at most four bytes, so a short text needs no counting.
  if (text.size() <= max_characters) return std::string(text);
  if (max_characters == 0) return {};
  std::size_t characters = 0;
  std::size_t cut = 0;     // where the last character that fits beside the ellipsis ends
  std::size_t length = 0;  // bytes of the character being read
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A continuation byte belongs to the character before it, which is at most four bytes long;
    // any other byte starts a new character.
    if (length > 0 && length < 4 && continues_a_character(static_cast<unsigned char>(text[i]))) {
      ++length;
      continue;
    }
    ++characters;
    length = 1;
    if (characters == max_characters) cut = i;
    if (characters > max_characters) {
      std::string kept(text.substr(0, cut));
      kept += kEllipsis;
      return kept;
    }
  }
  return std::string(text);
}
