/*
 * Builds the toolkit's style from the palette that colours() returns, which follow_system_look
 * switches between the standard and high-contrast sets. apply_style resets the style to the
 * toolkit defaults, sets radii and borders in points, scales them to pixels, and then fills the
 * colour table. Because it reads the palette when it runs, it has to run again after
 * follow_system_look changes the palette. selection_colour uses the two sRGB helpers below to
 * derive the text selection colour from the accent.
 */
#include "app/style.h"

#include <algorithm>
#include <cmath>

namespace {

// Decodes one sRGB channel in 0..1 to linear light, with a straight segment near black and a power
// curve above it; 0.5 gives about 0.214.
float to_linear(float s) {
  return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
}
// Inverse of to_linear, with its own break at 0.0031308, so to_srgb(to_linear(s)) returns s for
// any s in 0..1.
float to_srgb(float l) {
  return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

void follow_system_look(UiSession& session, const platform::SystemLook& look) {
  // Points at one of the two static palettes, so the session never owns a palette. text_scale is
  // copied as given, and the display scale is left alone.
  session.palette = look.high_contrast ? &kHighContrastPalette : &kStandardPalette;
  session.text_scale = look.text_scale;
}

Rgb selection_colour() {
  // Scaling in linear light gives a premultiplied colour; straight blending wants it divided by
  // its alpha again (clamped where the division leaves the displayable range).
  constexpr float factor = 0.45f;
  const Rgb a = colours().accent;
  const auto channel = [&](std::uint8_t c) {
    // Worked for channel 128: 0.502 decodes to about 0.216 linear, and ×0.45 gives 0.097. That
    // encodes to about 0.344, and ÷0.45 gives 0.765, so the result is 195. Channel 255 encodes to
    // about 0.70, and ÷0.45 exceeds 1, so it clamps to 255.
    const float premultiplied = to_srgb(to_linear(c / 255.f) * factor);
    return static_cast<std::uint8_t>(std::lround(std::min(1.f, premultiplied / factor) * 255.f));
  };
  // Alpha is not gamma-encoded, so it is scaled directly: an opaque accent (255) gives
  // lround(114.75) = 115.
  return Rgb{channel(a.r), channel(a.g), channel(a.b),
             static_cast<std::uint8_t>(std::lround(a.a * factor))};
}

void apply_style(ImGuiStyle& style, float scale) {
  // Starting from defaults on every call keeps ScaleAllSizes from compounding when the style is
  // applied again at a new scale.
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);

  style.WindowRounding = 12;
  style.WindowBorderSize = 1;
  style.ChildRounding = 0;
  style.PopupRounding = kModalRounding;
  style.PopupBorderSize = 1;
  style.FrameRounding = kWidgetRounding;
  style.FrameBorderSize = 1;
  style.GrabRounding = kWidgetRounding;
  style.ScrollbarRounding = kWidgetRounding;
  style.TabRounding = kWidgetRounding;
  style.WindowMenuButtonPosition = ImGuiDir_None;
  // Spacing, padding, radii and the scroll bar grow with the display; so do the outlines, in
  // whole pixels so that they stay sharp.
  style.ScaleAllSizes(scale);
  // Whole pixels, rounding up from three quarters of a pixel. Scale 1 and 1.5 give 1, scale 1.75
  // gives floor(2.0) = 2, and scale 2 gives 2. It is never below 1.
  const float outline = std::max(1.f, std::floor(scale + 0.25f));
  style.WindowBorderSize = outline;
  style.PopupBorderSize = outline;
  style.FrameBorderSize = outline;

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = to_vec4(colours().text);
  c[ImGuiCol_TextDisabled] = to_vec4(colours().weak_text);
  c[ImGuiCol_WindowBg] = to_vec4(colours().card_bg);
  // Child windows and the scroll bar track are transparent so the parent's card fill shows
  // through.
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = to_vec4(colours().card_bg);
  c[ImGuiCol_Border] = to_vec4(colours().line);
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_FrameBg] = to_vec4(colours().field_bg);
  // Hovered and active fields keep the plain field fill; text_field marks those states with an
  // accent outline instead.
  c[ImGuiCol_FrameBgHovered] = to_vec4(colours().field_bg);
  c[ImGuiCol_FrameBgActive] = to_vec4(colours().field_bg);
  c[ImGuiCol_Button] = to_vec4(colours().widget_bg);
  c[ImGuiCol_ButtonHovered] = to_vec4(colours().widget_hover_bg);
  c[ImGuiCol_ButtonActive] = to_vec4(colours().accent);
  c[ImGuiCol_Header] = to_vec4(colours().widget_bg);
  c[ImGuiCol_HeaderHovered] = to_vec4(colours().widget_hover_bg);
  c[ImGuiCol_HeaderActive] = to_vec4(colours().accent);
  c[ImGuiCol_CheckMark] = to_vec4(colours().text);
  c[ImGuiCol_SliderGrab] = to_vec4(colours().widget_hover_bg);
  c[ImGuiCol_SliderGrabActive] = to_vec4(colours().accent);
  c[ImGuiCol_Separator] = to_vec4(colours().line);
  c[ImGuiCol_SeparatorHovered] = to_vec4(colours().accent);
  c[ImGuiCol_SeparatorActive] = to_vec4(colours().accent);
  c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ScrollbarGrab] = to_vec4(colours().widget_bg);
  c[ImGuiCol_ScrollbarGrabHovered] = to_vec4(colours().widget_hover_bg);
  c[ImGuiCol_ScrollbarGrabActive] = to_vec4(colours().accent);
  c[ImGuiCol_TextSelectedBg] = to_vec4(selection_colour());
  c[ImGuiCol_NavHighlight] = to_vec4(colours().accent);
  // A fixed translucent black behind modals, the same in both palettes.
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.45f);
  c[ImGuiCol_TableHeaderBg] = to_vec4(colours().card_bg);
  c[ImGuiCol_TableRowBg] = to_vec4(colours().card_bg);
  c[ImGuiCol_TableRowBgAlt] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_TableBorderLight] = to_vec4(colours().line);
  c[ImGuiCol_TableBorderStrong] = to_vec4(colours().line);
}
