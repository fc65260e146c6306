#pragma once
// The building blocks every screen draws with. Each records what it drew in the session's probe
// (when a test has installed one).

#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/fonts.h"
#include "app/palette.h"
#include "app/style.h"

// A text's look: size and family, and strong, weak or an explicit colour (which always wins).
struct TextStyle {
  float size = 14;
  Family family = Family::Proportional;
  bool strong = false;
  bool weak = false;
  std::optional<Rgb> colour;

  Rgb resolved_colour() const;
};

namespace text_style {
inline TextStyle sized(float size, TextStyle s = {}) {
  return s.size = size, s;
}
inline TextStyle body() {
  return {};
}
inline TextStyle small() {
  return sized(12);
}
inline TextStyle heading() {
  return sized(20);
}
inline TextStyle monospace(float size = 13) {
  TextStyle s = sized(size);
  s.family = Family::Monospace;
  return s;
}
inline TextStyle weak(TextStyle s = {}) {
  return s.weak = true, s;
}
inline TextStyle strong(TextStyle s = {}) {
  return s.strong = true, s;
}
inline TextStyle coloured(Rgb c, TextStyle s = {}) {
  return s.colour = c, s;
}
}  // namespace text_style

// A texture registered with the renderer; `id` null when none exists (tests without a renderer
// use any non-null value).
struct Texture {
  ImTextureID id = nullptr;
  int width = 0;
  int height = 0;
  std::string name;
};

// How a button looks; the caller adds it, possibly disabled, and reads its click.
struct ButtonSpec {
  std::string text;
  TextStyle style;
  bool accent = false;               // filled with `accent`
  bool frameless = false;            // only the text, no fill and no outline
  float rounding = kWidgetRounding;  // points
  std::string hover_text;            // a tooltip, when not empty
};

namespace ui {

// Sizes that screens choose are in points; the toolkit draws in pixels. These give the pixels of
// so many points on the window's display (text sizes are points too, see `TextStyle`; measured
// sizes such as `text_size` come back in pixels).
float pixels(float points);
ImVec2 pixels(ImVec2 points);
// The pixels of so many points of a size that holds text (a row's height, a column's width): it
// grows with the system's text size too.
float text_pixels(float points);
ImVec2 text_pixels(ImVec2 points);
// A stroke of so many points, in whole pixels (at least one), so that lines stay sharp.
float stroke(float points);

// Vertical space of the given height in points.
void space(float points);
// The size a text takes in a style.
ImVec2 text_size(std::string_view text, const TextStyle& style = {});

void label(std::string_view text, const TextStyle& style = {});
// A label that wraps `width` points right of where it starts, or with `width` 0 at the right edge
// of the window (which does not work in a window that sizes itself to its content).
void label_wrapped(std::string_view text, const TextStyle& style = {}, float width = 0);
// A label cut to `width` with an ellipsis; its full text shows as a tooltip when cut.
void truncated_label(std::string_view text, float width, const TextStyle& style = {});
void colored_label(Rgb colour, std::string_view text);
void amber_label(std::string_view text);
// 14 points of space, the text in capitals (small, strong, `weak_text`), 2 points of space.
void section_heading(std::string_view text);

ButtonSpec plain_button(std::string text);
ButtonSpec accent_button(std::string text);
ButtonSpec frameless_button(std::string text, TextStyle style = {});
ImVec2 button_size(const ButtonSpec& button);
// The toolkit's identifier of the button, here and now (what takes the keyboard focus).
ImGuiID button_id(const ButtonSpec& button);
// The item just added takes the keyboard focus as the control `id` (one that has no identifier of
// its own, or one shown in its place); true when Space or Enter pressed it.
bool keyboard_stop(ImGuiID id);
// True in the frame the button was clicked.
bool add_button(const ButtonSpec& button, bool enabled = true);

// Text in `link` (unless the style gives a colour), underlined under the pointer; true in the
// frame it was clicked.
bool link(std::string_view text, TextStyle style = {});
// A link whose click opens the address in the web browser.
bool hyperlink(std::string_view text, const std::string& url, TextStyle style = {});
// A checkbox with its label to the right; true when the click changed the value.
bool checkbox(std::string_view text, bool* value, std::string_view hover_text = {});
// A single-line text field `width` points wide; true when its text changed. A masked field shows
// a dot for each character (a secret someone might see over the user's shoulder).
bool text_field(std::string_view id, std::string* value, std::string_view hint, float width,
                bool masked = false);
// A turning arc as high as an interactive widget.
void spinner();
void image(const Texture& texture, ImVec2 size);
// The logo h x h points, then the wordmark at 0.58 h high keeping its proportions, 0.3 h apart.
void logo_lockup(const Texture& logo, const Texture& wordmark, float points);
// Paints a rectangle (behind whatever is drawn after it) with corners of `rounding` points;
// `name` tells tests what it is.
void fill(ImVec2 min, ImVec2 max, Rgb colour, float rounding, std::string_view name);
// A tooltip for the item just added, shown while the pointer is over it.
void tooltip(std::string_view text);

// Moves the cursor so that an item `width` pixels wide comes out centred between the window's
// left and right content edges.
void centre_next(float width);

// A horizontal row of items, each centred vertically in the row: `next` places them from the
// left edge rightwards, `next_from_right` from the right edge leftwards (the first so placed is
// the rightmost). Call one of them before adding each item. When the row ends the cursor goes
// below it, at the left edge where it started.
class Row {
 public:
  // Starts at the cursor and runs to the right edge of the available width; `height` is the
  // row's least height in pixels (a taller item makes it taller).
  explicit Row(float height);
  // Runs between two horizontal coordinates, `top` down from the given point.
  Row(ImVec2 top_left, float right, float height);
  ~Row();
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

  void next(ImVec2 size);
  void next_from_right(ImVec2 size);
  // Leaves a gap of this width on the left.
  void skip(float width);
  // Room left between the items placed from both ends.
  float room() const;
  float left() const { return left_; }
  float right() const { return right_; }

 private:
  ImVec2 start_;
  float height_;
  float left_, right_;
  float tallest_ = 0;
  float spacing_;
};

}  // namespace ui
