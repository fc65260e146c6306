// Every text and control of the style against the backgrounds it is drawn on: WCAG 2.2's
// contrast ratios, computed from the palettes, so that a colour change that breaks one fails.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/palette.h"

namespace {

// Relative luminance of an sRGB colour (WCAG 2.2).
double luminance(Rgb c) {
  const auto linear = [](std::uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(Rgb a, Rgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

using Member = Rgb Palette::*;

struct Pair {
  const char* what;
  Member foreground;
  std::vector<Member> backgrounds;
};

enum class Kind { BodyText, LargeText, NonText };

struct Rule {
  Kind kind;
  std::vector<Pair> pairs;
};

// Where each colour is drawn. Body text: 14 points and the 12-point small text; large text: the
// 20-point headings and the 19-point settings glyph; non-text: what shows a control (its outline,
// the focus ring around it, the accent fill of a pressed one) against what surrounds it.
const std::vector<Rule>& rules() {
  static const std::vector<Rule> table = {
      {Kind::BodyText,
       {
           {"text",
            &Palette::text,
            {&Palette::panel_bg, &Palette::card_bg, &Palette::row_hover_bg, &Palette::widget_bg,
             &Palette::widget_hover_bg, &Palette::field_bg}},
           {"strong text",
            &Palette::strong_text,
            {&Palette::panel_bg, &Palette::card_bg, &Palette::row_hover_bg, &Palette::bar_top,
             &Palette::bar_bottom}},
           {"weak text",
            &Palette::weak_text,
            {&Palette::panel_bg, &Palette::card_bg, &Palette::row_hover_bg, &Palette::widget_bg,
             &Palette::widget_hover_bg, &Palette::field_bg}},
           {"green status",
            &Palette::ok_green,
            {&Palette::panel_bg, &Palette::card_bg, &Palette::row_hover_bg}},
           {"amber warning",
            &Palette::warn_amber,
            {&Palette::panel_bg, &Palette::card_bg, &Palette::row_hover_bg, &Palette::bar_top,
             &Palette::bar_bottom}},
           {"error", &Palette::error_red, {&Palette::panel_bg, &Palette::card_bg}},
           {"link",
            &Palette::link,
            {&Palette::panel_bg, &Palette::card_bg, &Palette::bar_top, &Palette::bar_bottom}},
           {"accent button text", &Palette::on_accent, {&Palette::accent}},
       }},
      {Kind::LargeText,
       {
           {"settings glyph", &Palette::text, {&Palette::bar_top, &Palette::bar_bottom}},
           {"headings", &Palette::strong_text, {&Palette::panel_bg, &Palette::card_bg}},
       }},
      {Kind::NonText,
       {
           {"control outline",
            &Palette::control_border,
            {&Palette::panel_bg, &Palette::card_bg, &Palette::row_hover_bg}},
           {"focus ring and pressed fill",
            &Palette::accent,
            {&Palette::panel_bg, &Palette::card_bg, &Palette::row_hover_bg, &Palette::bar_top,
             &Palette::bar_bottom}},
       }},
  };
  return table;
}

struct Standard {
  const char* name;
  const Palette& palette;
  double body, large, non_text;
};

TEST(Contrast, EveryTextAndControlMeetsItsRatioInBothPalettes) {
  const Standard standards[] = {
      {"standard", kStandardPalette, 4.5, 3, 3},
      // High contrast: every text at 7:1, large or not.
      {"high contrast", kHighContrastPalette, 7, 7, 3},
  };
  for (const Standard& s : standards) {
    for (const Rule& rule : rules()) {
      const double least = rule.kind == Kind::BodyText    ? s.body
                           : rule.kind == Kind::LargeText ? s.large
                                                          : s.non_text;
      for (const Pair& pair : rule.pairs) {
        for (Member background : pair.backgrounds) {
          const Rgb fg = s.palette.*pair.foreground, bg = s.palette.*background;
          EXPECT_GE(contrast(fg, bg), least)
              << s.name << ": " << pair.what << " (" << int(fg.r) << "," << int(fg.g) << ","
              << int(fg.b) << ") on (" << int(bg.r) << "," << int(bg.g) << "," << int(bg.b) << ")";
        }
      }
    }
  }
}

TEST(Contrast, TheRatioFollowsTheDefinition) {
  // The end points and a known pair: white on black is 21:1, a colour on itself 1:1.
  EXPECT_DOUBLE_EQ(contrast({255, 255, 255}, {0, 0, 0}), 21);
  EXPECT_DOUBLE_EQ(contrast({118, 118, 118}, {118, 118, 118}), 1);
  EXPECT_NEAR(contrast({118, 118, 118}, {255, 255, 255}), 4.54, 0.01);
}

TEST(Contrast, HighContrastIsWhiteOnBlackWithAYellowAccentAndOutlines) {
  const Palette& p = kHighContrastPalette;
  EXPECT_EQ(p.text, (Rgb{255, 255, 255}));
  for (Member background : {&Palette::panel_bg, &Palette::card_bg, &Palette::widget_bg,
                            &Palette::field_bg, &Palette::bar_top, &Palette::bar_bottom}) {
    EXPECT_EQ(p.*background, (Rgb{0, 0, 0}));
  }
  // Yellow: red and green high, blue low.
  EXPECT_GE(p.accent.r, 200);
  EXPECT_GE(p.accent.g, 200);
  EXPECT_LE(p.accent.b, 60);
  EXPECT_TRUE(p.outline_every_control);
}

}  // namespace
