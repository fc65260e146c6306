#pragma once
// The colours every screen draws with, by name: the program's own dark palette, and the one for
// a system that asks for high contrast.

#include <cstdint>

#include <imgui.h>

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr bool operator==(const Rgb&) const = default;
};

struct Palette {
  Rgb accent;     // accent buttons, pressed widgets, selection, the focus ring, the top bar's line
  Rgb on_accent;  // text on `accent`
  Rgb text;
  Rgb strong_text;
  Rgb weak_text;
  Rgb ok_green;
  Rgb warn_amber;
  Rgb error_red;
  Rgb link;
  Rgb line;            // strokes that only divide: window outlines, the table heading's rule
  Rgb control_border;  // the outline that shows where a control is
  Rgb panel_bg;
  Rgb card_bg;
  Rgb row_hover_bg;
  Rgb widget_bg;
  Rgb widget_hover_bg;
  Rgb field_bg;
  Rgb bar_top;
  Rgb bar_bottom;
  Rgb swatch_default;
  bool outline_every_control = false;  // frameless buttons and links get an outline too
};

inline constexpr Palette kStandardPalette{
    .accent{220, 38, 76},
    .on_accent{255, 255, 255},
    .text{231, 234, 238},
    .strong_text{255, 255, 255},
    .weak_text{154, 166, 178},
    .ok_green{76, 195, 138},
    .warn_amber{242, 193, 78},
    .error_red{255, 107, 91},
    .link{214, 220, 227},
    .line{42, 47, 57},
    .control_border{112, 120, 130},
    .panel_bg{17, 19, 23},
    .card_bg{24, 27, 33},
    .row_hover_bg{34, 38, 46},
    .widget_bg{35, 39, 47},
    .widget_hover_bg{45, 50, 60},
    .field_bg{12, 13, 16},
    .bar_top{23, 42, 69},
    .bar_bottom{15, 28, 48},
    .swatch_default{70, 70, 70},
};

// White on black, the accent a yellow, every control outlined.
inline constexpr Palette kHighContrastPalette{
    .accent{255, 230, 0},
    .on_accent{0, 0, 0},
    .text{255, 255, 255},
    .strong_text{255, 255, 255},
    .weak_text{210, 210, 210},
    .ok_green{90, 255, 140},
    .warn_amber{255, 200, 60},
    .error_red{255, 140, 130},
    .link{120, 230, 255},
    .line{200, 200, 200},
    .control_border{255, 255, 255},
    .panel_bg{0, 0, 0},
    .card_bg{0, 0, 0},
    .row_hover_bg{36, 36, 36},
    .widget_bg{0, 0, 0},
    .widget_hover_bg{40, 40, 40},
    .field_bg{0, 0, 0},
    .bar_top{0, 0, 0},
    .bar_bottom{0, 0, 0},
    .swatch_default{128, 128, 128},
    .outline_every_control = true,
};

// The palette the window draws with now (the standard one outside a drawing context).
const Palette& colours();

inline ImU32 to_u32(Rgb c) {
  return IM_COL32(c.r, c.g, c.b, c.a);
}
inline ImVec4 to_vec4(Rgb c) {
  return ImVec4(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f);
}
