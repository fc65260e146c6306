#include "app/images.h"

#include <cctype>
#include <charconv>

namespace embedded {
extern const unsigned char logo_bytes[];
extern const std::size_t logo_size;
extern const unsigned char wordmark_bytes[];
extern const std::size_t wordmark_size;
extern const char wordmark_size_text[];
}  // namespace embedded

std::pair<int, int> parse_image_size(std::string_view text) {
  int values[2] = {0, 0};
  std::size_t pos = 0;
  for (int& value : values) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
      ++pos;
    std::size_t end = pos;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
      ++end;
    const std::string_view token = text.substr(pos, end - pos);
    unsigned int parsed = 0;
    const auto [ptr, error] = std::from_chars(token.data(), token.data() + token.size(), parsed);
    // The whole token must be a decimal number that fits.
    if (!token.empty() && error == std::errc() && ptr == token.data() + token.size() &&
        parsed <= 1u << 16) {
      value = static_cast<int>(parsed);
    }
    pos = end;
  }
  return {values[0], values[1]};
}

Image logo_image() {
  return Image{
      "logo", 64, 64,
      std::vector<std::uint8_t>(embedded::logo_bytes, embedded::logo_bytes + embedded::logo_size)};
}

Image wordmark_image() {
  const auto [width, height] = parse_image_size(embedded::wordmark_size_text);
  return Image{"wordmark", width, height,
               std::vector<std::uint8_t>(embedded::wordmark_bytes,
                                         embedded::wordmark_bytes + embedded::wordmark_size)};
}

Image premultiplied(Image image) {
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const unsigned alpha = image.rgba[i + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      image.rgba[i + c] = static_cast<std::uint8_t>((image.rgba[i + c] * alpha + 127) / 255);
    }
  }
  return image;
}
