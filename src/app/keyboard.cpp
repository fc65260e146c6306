/*
 * Moves a keyboard focus over the controls that the previous frame registered. begin_frame turns
 * the stops that control() collected into last_stops in reading order, adopts the scope that
 * set_scope named, and replays the pending keys. Tab steps through the order, the arrows move by
 * position, and the other keys set flags. While drawing, control() registers each item and hands
 * `press` to the focused one. take_enter, take_escape and take_copy give the leftover flags to the
 * first caller in scope. begin_frame must therefore run before the frame's controls are drawn.
 */
#include "app/keyboard.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "app/palette.h"
#include "app/style.h"
#include "app/ui_session.h"
#include "app/widgets.h"

namespace {

using Stop = KeyboardFocus::Stop;

float centre_y(const Stop& s) {
  return (s.min.y + s.max.y) / 2;
}
float centre_x(const Stop& s) {
  return (s.min.x + s.max.x) / 2;
}
// The test is symmetric: a spanning 0..20 and b spanning 15..25 share a row, because b's centre at
// 20 lies within a.
bool same_row(const Stop& a, const Stop& b) {
  return (centre_y(b) >= a.min.y && centre_y(b) <= a.max.y) ||
         (centre_y(a) >= b.min.y && centre_y(a) <= b.max.y);
}

// The stops the keys reach, in reading order.
std::vector<const Stop*> reachable(const KeyboardFocus& focus) {
  // The pointers point into focus.last_stops and hold until the next begin_frame moves it.
  std::vector<const Stop*> result;
  for (const Stop& stop : focus.last_stops) {
    if (focus.scope.empty() || stop.root == focus.scope) result.push_back(&stop);
  }
  return result;
}

std::optional<std::size_t> index_of(const std::vector<const Stop*>& stops, ImGuiID id) {
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (stops[i]->id == id) return i;
  }
  return std::nullopt;
}

// The next stop in reading order, or the one before; around the ends.
ImGuiID step(const std::vector<const Stop*>& stops, std::optional<std::size_t> at, bool back) {
  const std::size_t n = stops.size();
  // When the focus is not among the reachable stops (on the first Tab, or after its control went
  // away), Tab goes to the first stop and Shift+Tab to the last. Callers must pass at least one
  // stop.
  if (!at) return stops[back ? n - 1 : 0]->id;
  // Adding n - 1 steps back without going below zero. With n = 5, going back from 0 gives (0 + 4)
  // % 5 = 4.
  return stops[(*at + (back ? n - 1 : 1)) % n]->id;
}

// The nearest stop in a direction: along the row for Left and Right; for Up and Down, in the
// nearest row above or below, the one closest to the same column.
std::optional<ImGuiID> towards(const std::vector<const Stop*>& stops, const Stop& from,
                               NavKey key) {
  const bool along = key == NavKey::Left || key == NavKey::Right;
  const auto distance = [&](const Stop& s) {
    // Left and Right measure between left edges, and Up and Down between vertical centres. Only
    // positive distances, those in the key's direction, count.
    if (along) return key == NavKey::Right ? s.min.x - from.min.x : from.min.x - s.min.x;
    return key == NavKey::Down ? centre_y(s) - centre_y(from) : centre_y(from) - centre_y(s);
  };
  const auto candidate = [&](const Stop& s) {
    // Left and Right take only stops in the same row as `from`, while Up and Down take only those
    // outside it.
    return s.id != from.id && same_row(from, s) == along && distance(s) > 0;
  };
  const Stop* nearest = nullptr;
  for (const Stop* s : stops) {
    if (candidate(*s) && (nearest == nullptr || distance(*s) < distance(*nearest))) nearest = s;
  }
  if (nearest == nullptr) return std::nullopt;
  if (along) return nearest->id;
  // Among the candidates in the nearest row, keeps the one whose centre is closest in x to the
  // start. On a tie, the earlier stop in reading order stays.
  const Stop* best = nearest;
  for (const Stop* s : stops) {
    if (candidate(*s) && same_row(*nearest, *s) &&
        std::fabs(centre_x(*s) - centre_x(from)) < std::fabs(centre_x(*best) - centre_x(from))) {
      best = s;
    }
  }
  return best->id;
}

void draw_ring(ImVec2 min, ImVec2 max) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float width = ui::stroke(2);
  const float gap = ui::stroke(2);
  // AddRect centres its stroke on the rectangle, so adding half the width leaves a clear gap of
  // `gap` between the control and the ring. The rounding grows by the same amount, so the corners
  // stay concentric with the control's.
  const float out = gap + width / 2;
  ImDrawList* draw = window->DrawList;
  // Around the control, outside the cell that clips its contents; within the window.
  draw->PushClipRect(window->OuterRectClipped.Min, window->OuterRectClipped.Max, false);
  draw->AddRect(ImVec2(min.x - out, min.y - out), ImVec2(max.x + out, max.y + out),
                to_u32(colours().accent), ui::pixels(kWidgetRounding) + out, 0, width);
  draw->PopClipRect();
}

}  // namespace

void sort_in_reading_order(std::vector<Stop>& stops) {
  // The first sort groups by height. Each row is then a run of stops measured against the run's
  // first stop only, so a chain of stops that overlap one another can still split into several
  // rows.
  std::stable_sort(stops.begin(), stops.end(),
                   [](const Stop& a, const Stop& b) { return centre_y(a) < centre_y(b); });
  // Rows: a run of stops whose centres lie within the first one's height; left to right within.
  for (std::size_t first = 0; first < stops.size();) {
    std::size_t end = first + 1;
    while (end < stops.size() && same_row(stops[first], stops[end]))
      ++end;
    std::stable_sort(stops.begin() + static_cast<std::ptrdiff_t>(first),
                     stops.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const Stop& a, const Stop& b) { return a.min.x < b.min.x; });
    first = end;
  }
}

namespace keyboard {

void begin_frame(KeyboardFocus& focus) {
  // A moved-from vector is left in an unspecified state; clearing it gives this frame's control()
  // calls an empty list.
  focus.last_stops = std::move(focus.stops);
  focus.stops.clear();
  sort_in_reading_order(focus.last_stops);
  // A frame that made no set_scope call leaves next_scope empty, which gives the keys to every
  // panel.
  focus.scope = std::move(focus.next_scope);
  focus.next_scope.clear();
  focus.focus_moved = false;
  // The flags last one frame, so an Enter, Escape or Ctrl+C that nobody took is dropped.
  focus.press = focus.enter = focus.escape = focus.copy = false;

  for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) {
    // While the ring is hidden, the arrows and Space do nothing. A Tab shows it again.
    if (ImGui::IsMouseClicked(button)) focus.ring_shown = false;
  }

  const std::vector<const Stop*> stops = reachable(focus);
  // While a text field takes typing, the arrows and Space are the field's.
  const bool typing = ImGui::GetIO().WantTextInput;
  for (const KeyPress& key : focus.pending) {
    // While typing, only Tab, Enter, Escape and Ctrl+C reach the focus.
    if (typing && key.key != NavKey::Tab && key.key != NavKey::Enter && key.key != NavKey::Escape &&
        key.key != NavKey::Copy) {
      continue;
    }
    switch (key.key) {
      case NavKey::Tab:
        if (stops.empty()) break;
        focus.focused = step(stops, index_of(stops, focus.focused), key.shift);
        focus.ring_shown = true;
        focus.focus_moved = true;
        break;
      case NavKey::Left:
      case NavKey::Right:
      case NavKey::Up:
      case NavKey::Down:
        // An arrow moves the focus only once a Tab has shown the ring.
        if (!focus.ring_shown) break;
        if (const auto from = index_of(stops, focus.focused)) {
          if (auto next = towards(stops, *stops[*from], key.key)) {
            focus.focused = *next;
            focus.focus_moved = true;
          }
        }
        break;
      case NavKey::Space:
      case NavKey::Enter:
        // A focused non-text control is pressed by Space or Enter. A focused text field passes
        // Enter on to the screen, and its Space belongs to the field. With no ring shown, or no
        // reachable focus, Enter goes to the screen and Space is dropped.
        if (const auto at = index_of(stops, focus.focused); focus.ring_shown && at) {
          if (!stops[*at]->text) focus.press = true;
          if (stops[*at]->text && key.key == NavKey::Enter) focus.enter = true;
        } else if (key.key == NavKey::Enter) {
          focus.enter = true;
        }
        break;
      case NavKey::Escape:
        focus.escape = true;
        break;
      case NavKey::Copy:
        focus.copy = true;
        break;
    }
  }
  focus.pending.clear();
}

void set_scope(KeyboardFocus& focus, std::string_view root) {
  focus.next_scope = std::string(root);
}

bool control(KeyboardFocus& focus, ImGuiID id, bool text) {
  const ImGuiContext& g = *GImGui;
  // Reads the rectangle of the last submitted item, so it must be called right after that item.
  const ImVec2 min = g.LastItemData.Rect.Min, max = g.LastItemData.Rect.Max;
  // Disabled items are not registered, so the next frame's Tab and arrows skip them.
  if ((g.CurrentItemFlags & ImGuiItemFlags_Disabled) != 0) return false;
  // Every enabled control is registered, focused or not, so the next frame can navigate to it.
  focus.stops.push_back(Stop{id, min, max, g.CurrentWindow->RootWindow->Name, text});
  if (!has_focus(focus, id)) return false;
  // Scrolls only in the frame in which the focus moved, so the player's own scrolling stands
  // afterwards.
  if (focus.focus_moved) ImGui::ScrollToBringRectIntoView(g.CurrentWindow, ImRect(min, max));
  draw_ring(min, max);
  const bool pressed = focus.press;
  // Cleared once taken, so a second control with the same id in the frame is not pressed again.
  focus.press = false;
  return pressed;
}

bool has_focus(const KeyboardFocus& focus, ImGuiID id) {
  // Id 0 never has the focus, which is also the focus's starting value.
  return focus.ring_shown && focus.focused == id && id != 0;
}

namespace {
bool take(bool& key, const KeyboardFocus& focus, std::string_view window) {
  // By default the caller is the current root window. Outside any window the name stays empty and
  // matches only an empty scope.
  if (window.empty() && GImGui->CurrentWindow != nullptr) {
    window = GImGui->CurrentWindow->RootWindow->Name;
  }
  // A panel under a modal window gets no keys; without one every panel does.
  const bool in_scope = focus.scope.empty() || window == focus.scope;
  // exchange clears the flag only for a caller in scope. A caller outside it leaves the flag for
  // the window that takes the keys.
  return in_scope && std::exchange(key, false);
}
}  // namespace

bool take_enter(KeyboardFocus& focus, std::string_view window) {
  return take(focus.enter, focus, window);
}
bool take_escape(KeyboardFocus& focus, std::string_view window) {
  return take(focus.escape, focus, window);
}
bool take_copy(KeyboardFocus& focus, std::string_view window) {
  return take(focus.copy, focus, window);
}

}  // namespace keyboard
