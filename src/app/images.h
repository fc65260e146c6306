#pragma once
// The embedded logo and wordmark: raw 8-bit RGBA, rows top to bottom, alpha not premultiplied.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Image {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  // The byte count matches the size, as texture creation requires.
  bool valid() const {
    return width > 0 && height > 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4;
  }
};

// The first two whitespace-separated tokens as width and height; a missing or unparsable token
// gives 0.
std::pair<int, int> parse_image_size(std::string_view text);

Image logo_image();      // 64 x 64
Image wordmark_image();  // 141 x 48, its size read from the text stored beside it

// The colours multiplied by their alpha, as the renderer blends them.
Image premultiplied(Image image);

// The image with an amber dot in its lower right corner, for a tray icon that asks the player to
// act: a disc two fifths of the width across in the corner, edged smoothly, with a dark rim so that
// it reads on light and dark trays alike. Drawn once at start, so no asset of its own is needed.
Image with_attention_dot(Image image);
