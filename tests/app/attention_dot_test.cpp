// The tray's picture for attention: the logo with an amber dot in its lower right corner, and
// nothing else of the logo changed.

#include <gtest/gtest.h>

#include <cstring>

#include "app/images.h"
#include "app/palette.h"

namespace {

const std::uint8_t* pixel(const Image& image, int x, int y) {
  return &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

bool amber(const std::uint8_t* p) {
  return p[0] == colours().warn_amber.r && p[1] == colours().warn_amber.g &&
         p[2] == colours().warn_amber.b && p[3] == 255;
}

TEST(AttentionDot, TheLogoGetsAnAmberDotInItsLowerRightCornerOnly) {
  const Image logo = logo_image();
  ASSERT_TRUE(logo.valid());
  const Image dotted = with_attention_dot(logo);
  ASSERT_EQ(dotted.width, logo.width);
  ASSERT_EQ(dotted.height, logo.height);
  ASSERT_EQ(dotted.rgba.size(), logo.rgba.size());

  int amber_in_logo = 0, amber_in_dotted = 0, changed_outside_corner = 0;
  for (int y = 0; y < logo.height; ++y) {
    for (int x = 0; x < logo.width; ++x) {
      if (amber(pixel(logo, x, y))) ++amber_in_logo;
      if (amber(pixel(dotted, x, y))) ++amber_in_dotted;
      const bool corner = x >= logo.width / 2 && y >= logo.height / 2;
      if (!corner && std::memcmp(pixel(logo, x, y), pixel(dotted, x, y), 4) != 0) {
        ++changed_outside_corner;
      }
    }
  }
  EXPECT_EQ(amber_in_logo, 0);
  EXPECT_EQ(changed_outside_corner, 0);
  // A solid disc two fifths of the width across: pi * 12.8^2 is about 515 pixels at 64 x 64, less
  // its smoothed edge.
  EXPECT_GT(amber_in_dotted, 400);
  EXPECT_LT(amber_in_dotted, 560);

  const struct {
    int x, y;
    bool amber;
  } spots[] = {
      {logo.width - 14, logo.height - 14, true},  // the dot's centre
      {logo.width - 8, logo.height - 14, true},  {logo.width - 14, logo.height - 8, true},
      {logo.width - 1, logo.height - 1, false},  // the very corner stays outside it
      {logo.width / 2, logo.height / 2, false},  {logo.width - 14, logo.height / 2, false},
  };
  for (const auto& spot : spots) {
    EXPECT_EQ(amber(pixel(dotted, spot.x, spot.y)), spot.amber) << spot.x << "," << spot.y;
  }
}

TEST(AttentionDot, AnInvalidImageIsLeftAsItIs) {
  Image broken{"broken", 4, 4, std::vector<std::uint8_t>(10, 7)};
  EXPECT_EQ(with_attention_dot(broken).rgba, broken.rgba);
}

}  // namespace
