#pragma once
// The look shared by every screen: widget colours, corner radii, strokes and spacing.

#include <imgui.h>

#include "app/palette.h"
#include "app/ui_session.h"
#include "platform/system_look.h"

// Installs the program's theme in the current palette into the style (the same whatever theme the
// system uses), every size in points times `scale`, the display's pixels per point.
void apply_style(ImGuiStyle& style, float scale = 1);

// Takes the system's high contrast and text size into the session (between frames, followed by
// `apply_style` and, for another text size, a new font atlas).
void follow_system_look(UiSession& session, const platform::SystemLook& look);

// `accent` scaled by 0.45 in linear light, alpha included, as a colour for straight blending.
Rgb selection_colour();

// Margins (left, right, top, bottom, in points) and fills of the three panels.
struct PanelFrame {
  float left, right, top, bottom;
  Rgb Palette::*fill;
};
inline constexpr PanelFrame kTopBarFrame{10, 10, 8, 10, &Palette::bar_bottom};
inline constexpr PanelFrame kUpdateFrame{16, 16, 8, 8, &Palette::card_bg};
inline constexpr PanelFrame kCentralFrame{18, 18, 14, 14, &Palette::panel_bg};

// Sizes in points.
inline const ImVec2 kButtonPadding{10, 4};
inline constexpr float kWidgetRounding = 3;
inline constexpr float kAccentButtonRounding = 4;
inline constexpr float kModalRounding = 6;
inline constexpr float kModalMargin = 6;
