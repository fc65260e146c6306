#pragma once
// The colours every screen draws with, by name.

#include <cstdint>

#include <imgui.h>

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr bool operator==(const Rgb&) const = default;
};

namespace palette {
inline constexpr Rgb accent{195, 16, 59};
inline constexpr Rgb text{231, 234, 238};
inline constexpr Rgb strong_text{255, 255, 255};
inline constexpr Rgb weak_text{154, 166, 178};
inline constexpr Rgb ok_green{76, 195, 138};
inline constexpr Rgb warn_amber{242, 193, 78};
inline constexpr Rgb error_red{255, 107, 91};
inline constexpr Rgb link{214, 220, 227};
inline constexpr Rgb line{42, 47, 57};
inline constexpr Rgb panel_bg{17, 19, 23};
inline constexpr Rgb card_bg{24, 27, 33};
inline constexpr Rgb row_hover_bg{34, 38, 46};
inline constexpr Rgb widget_bg{35, 39, 47};
inline constexpr Rgb widget_hover_bg{45, 50, 60};
inline constexpr Rgb field_bg{12, 13, 16};
inline constexpr Rgb bar_top{23, 42, 69};
inline constexpr Rgb bar_bottom{15, 28, 48};
inline constexpr Rgb swatch_default{70, 70, 70};
}  // namespace palette

inline ImU32 to_u32(Rgb c) {
  return IM_COL32(c.r, c.g, c.b, c.a);
}
inline ImVec4 to_vec4(Rgb c) {
  return ImVec4(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f);
}
