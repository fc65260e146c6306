/*
 * Builds the program's images from the embedded pixel bytes and reworks their pixels. The logo has
 * a fixed 64 by 64 size, and the wordmark takes its size from text embedded beside it. One pass
 * multiplies the colours by their alpha, and another paints a rimmed, smoothly edged dot. Each
 * transform takes the Image by value and returns it, so calls chain. The dot must be painted
 * before premultiplying, because blend assumes straight alpha.
 */
#include "app/images.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "app/palette.h"

namespace embedded {
extern const unsigned char logo_bytes[];
extern const std::size_t logo_size;
extern const unsigned char wordmark_bytes[];
extern const std::size_t wordmark_size;
extern const char wordmark_size_text[];
}  // namespace embedded

// Each of the two passes skips leading whitespace and takes the token up to the next whitespace. A
// failed token leaves its value at 0, but the position still moves past it, so "abc 48" gives {0,
// 48}.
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

// The result passes valid() only when logo_size is 64 * 64 * 4 = 16384 bytes.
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
  // The i + 3 bound skips a trailing partial pixel. Adding 127 before dividing rounds to nearest:
  // for a channel of 200 at alpha 128, the sum 25727 divided by 255 gives 100.
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const unsigned alpha = image.rgba[i + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      image.rgba[i + c] = static_cast<std::uint8_t>((image.rgba[i + c] * alpha + 127) / 255);
    }
  }
  return image;
}

namespace {

// `over` laid over `under` with coverage `cover` (0..1), both straight (not premultiplied) RGBA.
void blend(std::uint8_t* under, const Rgb& over, float cover) {
  // With cover above zero, alpha is at least cover, so the division below never divides by zero.
  if (cover <= 0) return;
  const float alpha_under = under[3] / 255.f;
  // This is "over" on straight alpha, so each colour is weighted by its own share and then divided
  // by the result's alpha. On a transparent pixel at cover 0.5, the colour stays exactly `over`
  // and the alpha byte becomes 128.
  const float alpha = cover + alpha_under * (1 - cover);
  const std::uint8_t colour[3] = {over.r, over.g, over.b};
  for (int c = 0; c < 3; ++c) {
    const float mixed = (colour[c] * cover + under[c] * alpha_under * (1 - cover)) / alpha;
    under[c] = static_cast<std::uint8_t>(std::lround(std::clamp(mixed, 0.f, 255.f)));
  }
  under[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
}

}  // namespace

Image with_attention_dot(Image image) {
  if (!image.valid()) return image;
  // For a width of 64, the radius is 12.8, the rim is 2 and the centre is 49.2. The rimmed disc
  // then reaches exactly the right edge, and also the bottom edge when the image is square.
  const float radius = image.width * 0.2f;
  const float rim = std::max(1.f, image.width / 32.f);
  const float centre_x = image.width - radius - rim;
  const float centre_y = image.height - radius - rim;
  constexpr Rgb kRim{40, 30, 10};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const float distance = std::hypot(x + 0.5f - centre_x, y + 0.5f - centre_y);
      // Coverage of the pixel by a disc, smoothed over one pixel at its edge.
      const auto cover = [&](float r) { return std::clamp(r - distance + 0.5f, 0.f, 1.f); };
      std::uint8_t* pixel = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
      // The wider dark disc goes first and the amber disc over it, so that only a ring of width
      // `rim` stays dark.
      blend(pixel, kRim, cover(radius + rim));
      blend(pixel, kStandardPalette.warn_amber, cover(radius));
    }
  }
  return image;
}
