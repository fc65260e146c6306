#pragma once
// The keyboard: Tab and Shift+Tab move a focus through every control of the topmost window in
// reading order, the arrows within a row or to the row above or below, Space and Enter press the
// focused control, and the screens read the keys that stay unclaimed (Enter for a screen's own
// action, Escape to close, Ctrl+C to copy). The focus ring shows once a key has moved the focus
// and goes with the next mouse click.
//
// The toolkit's own keyboard navigation is left off: in the version the program builds with, Tab
// reaches text fields only and Enter does not press a button.

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

enum class NavKey { Tab, Enter, Space, Escape, Left, Right, Up, Down, Copy };

struct KeyPress {
  NavKey key;
  bool shift = false;
};

struct KeyboardFocus {
  // The keys pressed since the last frame, in order, as the window system reported them (a
  // press and its release may both arrive between two frames).
  std::vector<KeyPress> pending;

  // What the frame update reads.
  ImGuiID focused = 0;
  bool ring_shown = false;
  bool focus_moved = false;  // in this frame: bring the focused control into view
  bool press = false;        // Space or Enter on the focused control, until it takes it
  bool enter = false;        // Enter that no focused control took: the screen's own action
  bool escape = false;
  bool copy = false;

  // A control that can take the focus, as the last frame drew it.
  struct Stop {
    ImGuiID id;
    ImVec2 min, max;
    std::string root;   // the name of its root window
    bool text = false;  // a text field: Space types, Enter is the screen's
  };
  std::vector<Stop> stops;       // of the frame being drawn
  std::vector<Stop> last_stops;  // of the frame before, in reading order
  std::string scope;             // root window whose controls take the keys; empty: every panel
  std::string next_scope;
};

// The reading order: rows from top to bottom (items whose centres lie within one another's
// height share a row), and within a row from left to right.
void sort_in_reading_order(std::vector<KeyboardFocus::Stop>& stops);

namespace keyboard {

// At the start of a drawn frame: takes the pending keys and moves the focus over the controls
// that the last frame drew.
void begin_frame(KeyboardFocus& focus);
// Only the controls of this root window take keys from the next frame on (the topmost modal
// window); a frame that names none gives them to every panel.
void set_scope(KeyboardFocus& focus, std::string_view root);

// Registers the item just added as a control that takes the focus; draws the focus ring around
// it when it has the focus. True when Space or Enter pressed it in this frame.
bool control(KeyboardFocus& focus, ImGuiID id, bool text = false);
// Whether a control has the keyboard focus with its ring shown.
bool has_focus(const KeyboardFocus& focus, ImGuiID id);

// Enter that no control took, Escape and Ctrl+C; each is taken by the first to ask from the
// window that takes the keys (by default the root window being drawn).
bool take_enter(KeyboardFocus& focus, std::string_view window = {});
bool take_escape(KeyboardFocus& focus, std::string_view window = {});
bool take_copy(KeyboardFocus& focus, std::string_view window = {});

}  // namespace keyboard
