#pragma once
// A notification-area icon with a tooltip and a context menu. On Linux it is a StatusNotifierItem
// on the session bus with its menu served as dbusmenu; a tray shows it once a
// StatusNotifierWatcher has accepted it. On Windows it is a notification-area icon of the shell
// with a hidden window of its own for the clicks. Notifications go to the desktop's notification
// service on Linux and into the icon's balloon on Windows. The bus or window work runs on the
// icon's own thread, which the icon object stops and joins when it goes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace platform {

struct StatusIconMenuItem {
  int id = 0;  // non-zero, unique within the whole menu, submenus included; clicks report it
  std::string label;
  bool separator = false;
  bool enabled = true;  // a disabled entry is shown greyed and reports no click
  // A submenu: the entry opens it and reports no click of its own.
  std::vector<StatusIconMenuItem> children;
  bool operator==(const StatusIconMenuItem&) const = default;
};

struct StatusIconContent {
  std::string id;     // a short name for the program
  std::string title;  // the program's name as people read it
  std::string tooltip;
  int icon_width = 0;
  int icon_height = 0;
  std::vector<std::uint8_t> icon_rgba;  // 8-bit RGBA, rows top to bottom, not premultiplied
  std::vector<StatusIconMenuItem> menu;
  bool needs_attention = false;  // the player must act: trays may make the icon stand out
};

// What may change while the icon is up: its picture (of the first picture's size), its tooltip
// and whether it asks for attention; the menu changes on its own (`show_menu`).
struct StatusIconLook {
  std::string tooltip;
  std::vector<std::uint8_t> icon_rgba;
  bool needs_attention = false;
};

namespace status_icon_event {
struct Activated {};  // a click with the primary button
struct MenuClicked {
  int id = 0;
};
struct NoticeClicked {};  // the player clicked a notification the icon showed
}  // namespace status_icon_event
using StatusIconEvent = std::variant<status_icon_event::Activated, status_icon_event::MenuClicked,
                                     status_icon_event::NoticeClicked>;

class StatusIcon {
 public:
  virtual ~StatusIcon() = default;
  // True while a tray holds the icon, so that the user can reach the program through it.
  // Callable from any thread.
  virtual bool in_tray() const = 0;
  // Changes the picture, the tooltip and the attention mark. Callable from any thread, never
  // waits for the bus or the shell.
  virtual void show_look(StatusIconLook look) = 0;
  // Shows a short notification whose click reports `NoticeClicked`; without a notification
  // service nothing is shown and nothing is said. Callable from any thread, never waits.
  virtual void notify(std::string title, std::string text) = 0;
  // Replaces the menu; a menu open on screen follows where the system lets it. Callable from any
  // thread, never waits.
  virtual void show_menu(std::vector<StatusIconMenuItem> menu) = 0;
};

// Starts serving the icon without waiting for the bus. `on_event` is called on the icon's thread
// and must not block. When there is no session bus, or no tray yet, the icon is simply not in a
// tray; a tray that appears later receives it then.
std::unique_ptr<StatusIcon> create_status_icon(StatusIconContent content,
                                               std::function<void(StatusIconEvent)> on_event);

}  // namespace platform
