/*
 * Draws the program's widgets on top of the toolkit. Sizes are given in points and converted with
 * the session's scale and text_scale, and colours come from the current palette. Each widget
 * measures with the same helpers layout code uses (text_size, button_size) and draws by hand where
 * the toolkit's look differs. When tests set a probe, each widget records what it drew there. It
 * then calls focus_stop so the keyboard can reach and press it. Row places items from the left and
 * right edges, centred on one height, and leaves the cursor below itself when destroyed.
 */
#include "app/widgets.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/ui_session.h"

// Precedence: an explicit colour, then strong, then weak, then the plain text colour.
Rgb TextStyle::resolved_colour() const {
  if (colour) return *colour;
  if (strong) return colours().strong_text;
  if (weak) return colours().weak_text;
  return colours().text;
}

namespace ui {
namespace {

// string_view text is not null-terminated, so every toolkit call here gets an explicit end
// pointer.
const char* end_of(std::string_view text) {
  return text.data() + text.size();
}

ImFont* font_of(const TextStyle& style) {
  return session().fonts.font(style.family, style.size);
}

// A colour faded like everything else while the widgets are disabled.
ImU32 faded(Rgb c) {
  // GetColorU32 applies the style's current alpha, which BeginDisabled lowers, so hand-drawn parts
  // fade with the toolkit's own items.
  return ImGui::GetColorU32(to_vec4(c));
}

// Does nothing without a probe. The item rectangle is the last item the toolkit added, so this
// must follow that item.
void record(ItemKind kind, std::string_view text, Rgb colour, bool enabled = true,
            bool checked = false, std::string link = {}, Rgb outline = {}) {
  Probe* probe = session().probe;
  if (probe == nullptr) return;
  const ImGuiContext& g = *GImGui;
  DrawnItem item;
  item.kind = kind;
  item.text = std::string(text);
  item.min = ImGui::GetItemRectMin();
  item.max = ImGui::GetItemRectMax();
  // Also reported disabled when inside a BeginDisabled block, even if the caller passed enabled.
  item.enabled = enabled && (g.CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  item.colour = colour;
  if (g.CurrentWindow != nullptr) {
    item.window = g.CurrentWindow->Name;
    item.root = g.CurrentWindow->RootWindow->Name;
  }
  item.checked = checked;
  item.link = std::move(link);
  item.outline = outline;
  probe->items.push_back(std::move(item));
}

// The item just added takes the keyboard focus; true when a key pressed it. The probe's last
// item tells tests whether it has the focus.
bool focus_stop(bool text = false, ImGuiID id = ImGui::GetItemID()) {
  KeyboardFocus& focus = session().keyboard;
  const bool pressed = keyboard::control(focus, id, text);
  Probe* probe = session().probe;
  // Relies on record having run just before, so that items.back() is this widget.
  if (probe != nullptr && !probe->items.empty() && keyboard::has_focus(focus, id)) {
    probe->items.back().focused = true;
  }
  return pressed;
}

// Pushes the style's font for the scope and pops it on exit, so early returns cannot unbalance the
// font stack.
struct FontScope {
  explicit FontScope(const TextStyle& style) { ImGui::PushFont(font_of(style)); }
  ~FontScope() { ImGui::PopFont(); }
};

}  // namespace

float pixels(float points) {
  // For example, 10 points on a 200 % display (scale 2) gives 20 pixels.
  return points * session().scale;
}

ImVec2 pixels(ImVec2 points) {
  return ImVec2(pixels(points.x), pixels(points.y));
}

float text_pixels(float points) {
  // For example, 10 points at scale 2 and text_scale 1.5 gives 30 pixels.
  return pixels(points) * session().text_scale;
}

ImVec2 text_pixels(ImVec2 points) {
  return ImVec2(text_pixels(points.x), text_pixels(points.y));
}

float stroke(float points) {
  // Same rounding as apply_style's outlines: 1 point at scale 1.5 gives 1 pixel, and at 1.75 gives
  // 2; never thinner than 1.
  return std::max(1.f, std::floor(pixels(points) + 0.25f));
}

void space(float points) {
  // The toolkit has already moved the cursor its item spacing below the last item; the space
  // asked for replaces that spacing, also where it is the smaller of the two. At the top of a
  // window nothing lies above to be spaced from.
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The cursor has moved past its start only once something has been laid out in the window.
  const bool after_item = window->DC.CursorPos.y > window->DC.CursorStartPos.y;
  const float already = after_item ? ImGui::GetStyle().ItemSpacing.y : 0;
  // For example, with 4-pixel item spacing, space(14) at scale 1 moves the cursor down 10 more, so
  // the gap below the last item is 14.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pixels(points) - already);
}

ImVec2 text_size(std::string_view text, const TextStyle& style) {
  ImFont* font = font_of(style);
  ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, text.data(), end_of(text));
  // Rounds fractions up: 40.2 becomes 41, while an exact 40 stays 40.
  size.x = std::floor(size.x + 0.99999f);  // whole points, as the toolkit measures a label
  return size;
}

void label(std::string_view text, const TextStyle& style) {
  session().fonts.require(text);
  const Rgb colour = style.resolved_colour();
  FontScope font(style);
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(colour));
  ImGui::TextUnformatted(text.data(), end_of(text));
  ImGui::PopStyleColor();
  record(ItemKind::Label, text, colour);
}

void label_wrapped(std::string_view text, const TextStyle& style, float width) {
  session().fonts.require(text);
  const Rgb colour = style.resolved_colour();
  FontScope font(style);
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(colour));
  // The wrap width is in text-scaled points, measured from the cursor. A width of 0 or less passes
  // 0, which the toolkit treats as wrapping at the window's edge.
  ImGui::PushTextWrapPos(width > 0 ? ImGui::GetCursorPosX() + text_pixels(width) : 0);
  ImGui::TextUnformatted(text.data(), end_of(text));
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  record(ItemKind::Label, text, colour);
}

void truncated_label(std::string_view text, float width, const TextStyle& style) {
  session().fonts.require(text);
  const Rgb colour = style.resolved_colour();
  FontScope font(style);
  const ImVec2 full = ImGui::CalcTextSize(text.data(), end_of(text));
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // Reserves the visible width and never less than 1×1, so empty text still forms an item for
  // hover and the probe.
  const ImVec2 size(std::max(1.f, std::min(width, full.x)), std::max(1.f, full.y));
  ImGui::Dummy(size);
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(colour));
  const float right = pos.x + width;
  // The text is clipped at the right edge, with an ellipsis where it overflows.
  ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), pos, ImVec2(right, pos.y + full.y), right,
                            right, text.data(), end_of(text), &full);
  ImGui::PopStyleColor();
  record(ItemKind::Label, text, colour);
  if (full.x > width) {
    // The probe's last item is this label, since record ran just before; cut tells tests the text
    // was shortened, and the tooltip shows it in full.
    if (Probe* probe = session().probe) probe->items.back().cut = true;
    tooltip(text);
  }
}

void colored_label(Rgb colour, std::string_view text) {
  label(text, text_style::coloured(colour));
}

void amber_label(std::string_view text) {
  colored_label(colours().warn_amber, text);
}

void section_heading(std::string_view text) {
  std::string upper(text);
  // Converts byte by byte with std::toupper; the cast to unsigned char keeps bytes above 127 valid
  // arguments.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // 14 points above the heading and 2 below it, each replacing the toolkit's item spacing as
  // space() does.
  space(14);
  label(upper, text_style::coloured(colours().weak_text, text_style::strong(text_style::small())));
  space(2);
}

ButtonSpec plain_button(std::string text) {
  ButtonSpec button;
  button.text = std::move(text);
  return button;
}

ButtonSpec accent_button(std::string text) {
  ButtonSpec button = plain_button(std::move(text));
  button.style = text_style::strong();
  button.accent = true;
  // Accent buttons take a slightly larger radius than other widgets.
  button.rounding = kAccentButtonRounding;
  return button;
}

ButtonSpec frameless_button(std::string text, TextStyle style) {
  ButtonSpec button = plain_button(std::move(text));
  button.style = style;
  button.frameless = true;
  return button;
}

bool keyboard_stop(ImGuiID id) {
  return focus_stop(false, id);
}

ImGuiID button_id(const ButtonSpec& button) {
  // Same id stack as add_button pushes (the text, then "##button"), so a caller can know a
  // button's id before drawing it.
  ImGui::PushID(button.text.data(), end_of(button.text));
  const ImGuiID id = ImGui::GetID("##button");
  ImGui::PopID();
  return id;
}

ImVec2 button_size(const ButtonSpec& button) {
  const ImVec2 t = text_size(button.text, button.style);
  const ImVec2 padding = pixels(kButtonPadding);
  // For example, text 40×16 with 10×4-point padding at scale 1 gives a 60×24 button.
  return ImVec2(t.x + 2 * padding.x, t.y + 2 * padding.y);
}

bool add_button(const ButtonSpec& button, bool enabled) {
  session().fonts.require(button.text);
  const ImVec2 size = button_size(button);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // Disabling fades the whole button through faded() and the toolkit alpha. A click is still
  // reported by the toolkit, so the return value masks it with enabled.
  ImGui::BeginDisabled(!enabled);
  ImGui::PushID(button.text.data(), end_of(button.text));
  const bool clicked = ImGui::InvisibleButton("##button", size);
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 end(pos.x + size.x, pos.y + size.y);
  if (!button.frameless) {
    Rgb fill = colours().widget_bg;
    // Accent buttons keep the accent fill in every state; a plain button shows accent only while
    // pressed and the hover fill under the pointer.
    if (button.accent || active) {
      fill = colours().accent;
    } else if (hovered) {
      fill = colours().widget_hover_bg;
    }
    const float rounding = pixels(button.rounding);
    draw->AddRectFilled(pos, end, faded(fill), rounding);
    const Rgb outline = hovered || active ? colours().accent : colours().control_border;
    draw->AddRect(pos, end, faded(outline), rounding, 0, stroke(1));
  } else if (colours().outline_every_control) {
    draw->AddRect(pos, end, faded(colours().control_border), pixels(button.rounding), 0, stroke(1));
  }
  Rgb colour = button.style.resolved_colour();
  // Text on an accent fill switches to on_accent; a pressed frameless button has no fill, so it
  // keeps its own colour here.
  if (button.accent || (active && !button.frameless)) colour = colours().on_accent;
  // A frameless button keeps its text's look under the pointer (weak text stays weak); only a
  // press shows it strong, unless it has a colour of its own.
  if (button.frameless && active && !button.style.colour) colour = colours().strong_text;
  {
    FontScope font(button.style);
    const ImVec2 padding = pixels(kButtonPadding);
    draw->AddText(ImVec2(pos.x + padding.x, pos.y + padding.y), faded(colour), button.text.data(),
                  end_of(button.text));
  }
  // Recorded before focus_stop so the probe's last item is this button when focus is marked.
  record(ItemKind::Button, button.text, colour, enabled);
  const bool pressed = focus_stop();
  if (!button.hover_text.empty()) tooltip(button.hover_text);
  ImGui::EndDisabled();
  // True for a click or a keyboard press, and never while disabled.
  return (clicked || pressed) && enabled;
}

namespace {

bool link_to(std::string_view text, const std::string& url, TextStyle style) {
  session().fonts.require(text);
  // A link with no colour of its own takes the palette's link colour.
  if (!style.colour) style.colour = colours().link;
  const Rgb colour = *style.colour;
  FontScope font(style);
  const ImVec2 size = ImGui::CalcTextSize(text.data(), end_of(text));
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The id combines text and URL, so links with equal text but different targets do not collide.
  ImGui::PushID(text.data(), end_of(text));
  ImGui::PushID(url.c_str());
  const bool clicked =
      ImGui::InvisibleButton("##link", ImVec2(std::max(1.f, size.x), std::max(1.f, size.y)));
  ImGui::PopID();
  ImGui::PopID();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddText(pos, faded(colour), text.data(), end_of(text));
  if (colours().outline_every_control) {
    // The outline sits one pixel plus its stroke outside the text on every side.
    const float out = stroke(1) + 1;
    draw->AddRect(ImVec2(pos.x - out, pos.y - out),
                  ImVec2(pos.x + size.x + out, pos.y + size.y + out),
                  faded(colours().control_border), pixels(kWidgetRounding), 0, stroke(1));
  }
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // Underline only under the pointer, one stroke above the text's bottom edge.
    const float y = pos.y + size.y - stroke(1);
    draw->AddLine(ImVec2(pos.x, y), ImVec2(pos.x + size.x, y), faded(colour), stroke(1));
  }
  record(ItemKind::Hyperlink, text, colour, true, false, url);
  // focus_stop comes first so it runs on every frame; with clicked first, a click would skip it.
  return focus_stop() || clicked;
}

}  // namespace

bool link(std::string_view text, TextStyle style) {
  // No URL is attached; the caller acts on the returned click.
  return link_to(text, {}, style);
}

bool hyperlink(std::string_view text, const std::string& url, TextStyle style) {
  const bool clicked = link_to(text, url, style);
  // The URL is opened only when a UiContext is attached to the session.
  if (clicked && session().ui != nullptr) session().ui->open_url(url);
  return clicked;
}

bool checkbox(std::string_view text, bool* value, std::string_view hover_text) {
  session().fonts.require(text);
  const std::string label(text);
  // Four colours are pushed here and popped together after the checkbox.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, to_vec4(colours().widget_bg));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, to_vec4(colours().widget_hover_bg));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, to_vec4(colours().accent));
  ImGui::PushStyleColor(ImGuiCol_Border, to_vec4(colours().control_border));
  bool changed = ImGui::Checkbox(label.c_str(), value);
  ImGui::PopStyleColor(4);
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) {
    // The accent outline covers only the square box, whose side is the frame height, not the
    // label.
    const float box = ImGui::GetFrameHeight();
    const ImVec2 min = ImGui::GetItemRectMin();
    ImGui::GetWindowDrawList()->AddRect(min, ImVec2(min.x + box, min.y + box),
                                        faded(colours().accent), pixels(kWidgetRounding), 0,
                                        stroke(1));
  }
  // Records the value as drawn this frame, before a key press flips it below.
  record(ItemKind::Checkbox, text, colours().text, true, *value);
  // Drawn as it was before the key; the next frame shows the new value.
  if (focus_stop()) {
    *value = !*value;
    changed = true;
  }
  if (!hover_text.empty()) tooltip(hover_text);
  return changed;
}

bool text_field(std::string_view id, std::string* value, std::string_view hint, float width,
                bool masked) {
  // The "##" prefix hides the label and leaves only the id.
  const std::string label = "##" + std::string(id);
  const std::string hint_text(hint);
  ImGui::SetNextItemWidth(text_pixels(width));
  KeyboardFocus& focus = session().keyboard;
  const ImGuiID field = ImGui::GetID(label.c_str());
  // Reached by the keyboard, the field takes the typing; left by it, it gives the typing up.
  if (focus.focus_moved && keyboard::has_focus(focus, field)) ImGui::SetKeyboardFocusHere();
  ImGui::PushStyleColor(ImGuiCol_Border, to_vec4(colours().control_border));
  const bool changed =
      ImGui::InputTextWithHint(label.c_str(), hint_text.c_str(), value,
                               masked ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None);
  ImGui::PopStyleColor();
  // The toolkit outlines a field in one colour whatever its state; under the pointer or while
  // typing it takes the accent outline of every other widget.
  Rgb outline = colours().control_border;
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) {
    outline = colours().accent;
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                        faded(outline), pixels(kWidgetRounding), 0, stroke(1));
  }
  session().fonts.require(*value);
  // For text fields, the probe's checked slot carries whether the field is masked.
  record(ItemKind::TextField, id, colours().text, true, masked, {}, outline);
  focus_stop(true);
  // When the keyboard ring has moved to another item, the field stops taking typing.
  if (ImGui::IsItemActive() && focus.ring_shown && focus.focused != field) ImGui::ClearActiveID();
  return changed;
}

void spinner() {
  const float h = ImGui::GetFrameHeight();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(h, h));
  const ImVec2 centre(pos.x + h / 2, pos.y + h / 2);
  const float radius = h / 2 - 2;
  // Rotates 6 radians per second; the arc below spans three quarters of a turn in 24 segments.
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius, start, start + IM_PI * 1.5f, 24);
  draw->PathStroke(faded(colours().text), 0, stroke(2));
  // Tells the frame loop to keep drawing while any spinner was shown this frame.
  session().animating = true;
  record(ItemKind::Spinner, "", colours().text);
}

void image(const Texture& texture, ImVec2 size) {
  if (texture.id != nullptr) {
    // The images are stored premultiplied; blending them as straight colour would darken edges.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImDrawCallback blend = session().premultiplied_blend;
    // The callback switches blending for this image only; the reset right after restores the
    // toolkit's state for what follows.
    if (blend != nullptr) draw->AddCallback(blend, nullptr);
    ImGui::Image(texture.id, size);
    if (blend != nullptr) draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  } else {
    // Without a texture, an empty item of the same size keeps the layout unchanged.
    ImGui::Dummy(size);
  }
  record(ItemKind::Image, texture.name, colours().strong_text);
}

void logo_lockup(const Texture& logo, const Texture& wordmark, float points) {
  const float h = pixels(points);
  // For example, at 26 pixels the wordmark is about 15.1 high, and a 400×100 wordmark becomes
  // about 60.3 wide. A zero-height wordmark gets width 0.
  const float wh = 0.58f * h;
  const float ratio =
      wordmark.height > 0 ? static_cast<float>(wordmark.width) / wordmark.height : 0;
  const ImVec2 row = ImGui::GetCursorScreenPos();
  image(logo, ImVec2(h, h));
  // Centred on the logo, as items of a row are. (Placed by hand: on the logo's line the toolkit
  // would give the wordmark the logo's height below its own top, making the row taller.)
  ImGui::SetCursorScreenPos(ImVec2(row.x + h + 0.3f * h, row.y + (h - wh) / 2));
  image(wordmark, ImVec2(wh * ratio, wh));
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y));
  // Returns to the row's start and adds an item as high as the logo, so the lockup counts as one
  // item for the layout.
  ImGui::Dummy(ImVec2(0, h));
}

void fill(ImVec2 min, ImVec2 max, Rgb colour, float rounding, std::string_view name) {
  // The colour goes through to_u32 rather than faded().
  ImGui::GetWindowDrawList()->AddRectFilled(min, max, to_u32(colour), pixels(rounding));
  Probe* probe = session().probe;
  if (probe == nullptr) return;
  DrawnItem item;
  item.kind = ItemKind::Fill;
  item.text = std::string(name);
  item.min = min;
  item.max = max;
  item.colour = colour;
  // Assumes a current window, unlike record, which checks for one.
  item.window = GImGui->CurrentWindow->Name;
  item.root = GImGui->CurrentWindow->RootWindow->Name;
  probe->items.push_back(std::move(item));
}

void tooltip(std::string_view text) {
  // Does nothing unless the last item is hovered, so it must follow the item it describes.
  if (!ImGui::IsItemHovered()) return;
  session().fonts.require(text);
  ImGui::BeginTooltip();
  // Wraps at 35 times the current font size.
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
  ImGui::TextUnformatted(text.data(), end_of(text));
  ImGui::PopTextWrapPos();
  record(ItemKind::Tooltip, text, colours().text);
  ImGui::EndTooltip();
}

void centre_next(float width) {
  const float left = ImGui::GetWindowContentRegionMin().x;
  const float right = ImGui::GetWindowContentRegionMax().x;
  // For example, content from 0 to 400 and width 100 gives x = 150. Content narrower than the
  // width falls back to the left edge.
  ImGui::SetCursorPosX(std::max(left, (left + right - width) / 2));
}

Row::Row(float height)
    : Row(ImGui::GetCursorScreenPos(),
          ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x, height) {}

Row::Row(ImVec2 top_left, float right, float height)
    : start_(top_left),
      height_(height),
      left_(top_left.x),
      right_(right),
      spacing_(ImGui::GetStyle().ItemSpacing.x) {}

Row::~Row() {
  // Below the row, as if it were one item of its height.
  ImGui::SetCursorScreenPos(start_);
  // The taller of the nominal height and the tallest item placed, so an oversized item pushes
  // later content down.
  ImGui::Dummy(ImVec2(0, std::max(height_, tallest_)));
}

void Row::next(ImVec2 size) {
  // For example, in a row 30 high, an item 20 high starts 5 below the row's top.
  ImGui::SetCursorScreenPos(ImVec2(left_, start_.y + (height_ - size.y) / 2));
  left_ += size.x + spacing_;
  tallest_ = std::max(tallest_, size.y);
}

void Row::next_from_right(ImVec2 size) {
  // The item's right edge meets the current right bound; spacing is then reserved for the next
  // item to its left.
  right_ -= size.x;
  ImGui::SetCursorScreenPos(ImVec2(right_, start_.y + (height_ - size.y) / 2));
  right_ -= spacing_;
  tallest_ = std::max(tallest_, size.y);
}

void Row::skip(float width) {
  // Leaves a gap without placing an item; spacing is not added.
  left_ += width;
}

float Row::room() const {
  // Width still free between the left and right items; 0 when they overlap.
  return std::max(0.f, right_ - left_);
}

}  // namespace ui
