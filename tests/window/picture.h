/*
 * Loads a PNG into a packed 8-bit RGB buffer with stb_image, and compares two colours channel by
 * channel within a tolerance, as a gtest assertion that prints both colours.
 */
#pragma once
// A screenshot read back as pixels, and colours compared within a tolerance.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/palette.h"

namespace window_test {

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;

  Rgb at(int x, int y) const {
    // Row-major, three bytes per pixel: with width 4, pixel (1,2) starts at byte (2*4+1)*3 = 27.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

inline Picture load_png(const std::filesystem::path& path) {
  Picture picture;
  int channels = 0;
  unsigned char* data = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
  // A failed load gives a picture with no pixels.
  if (data == nullptr) return picture;
  // Asking stb_image for 3 channels yields RGB whatever the file holds, so the copy is
  // width*height*3 bytes.
  picture.rgb.assign(data, data + static_cast<std::size_t>(picture.width) * picture.height * 3);
  stbi_image_free(data);
  return picture;
}

inline ::testing::AssertionResult near(Rgb got, Rgb want, int tolerance = 2) {
  // With the default of 2, 100 against 102 passes but 100 against 103 fails.
  const auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
  if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b)) {
    return ::testing::AssertionFailure()
           << "got " << int(got.r) << "," << int(got.g) << "," << int(got.b) << " want "
           << int(want.r) << "," << int(want.g) << "," << int(want.b);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace window_test
