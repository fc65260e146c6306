#pragma once
// The notification-area icon: the logo with a tooltip that says how things stand, and the menu of
// tray_menu.h. A click on the icon, on "Open Kestrow" or on one of its notifications brings the
// window back; "Quit" asks the GUI loop to end, which then takes the icon down and closes in
// order; the other entries are commands the program takes (`take_commands`). The icon's bus work
// runs on its own thread; clicks wait in a queue and their handlers run on the GUI thread
// (`run_handlers`). Its look, menu and notifications change from any thread. Destroying the icon
// removes it from the tray.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/status_icon.h"
#include "state/ui_context.h"
#include "tray/main_window.h"
#include "tray/tray_menu.h"

// How things stand, as the tray shows it.
enum class TrayMood { Idle, Syncing, Attention };

struct TrayLook {
  TrayMood mood = TrayMood::Idle;
  std::string tooltip;
  bool operator==(const TrayLook&) const = default;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // While no tray on the desktop holds the icon (none exists, or it has gone), the program counts
  // as running without one: closing the window then ends the program.
  virtual bool in_tray() const = 0;
  // Runs the handlers of the clicks that arrived since the last call. GUI thread only.
  virtual void run_handlers() = 0;
  // Any thread; neither waits for the bus nor the shell.
  virtual void show(const TrayLook& look) = 0;
  virtual void notify(const std::string& text) = 0;
  // Any thread; never waits.
  virtual void show_menu(const std::vector<platform::StatusIconMenuItem>& /*menu*/) {}
  // The menu entries clicked since the last call that neither reveal nor quit (`TrayMenuId`), in
  // order. GUI thread only, after `run_handlers`.
  virtual std::vector<int> take_commands() { return {}; }
};

// What the handlers need of the rest of the program.
struct TrayHost {
  std::shared_ptr<WindowSlot> window;
  UiContextPtr ui;             // repaints; clicks wake the GUI loop through it
  std::function<void()> quit;  // asks the GUI loop to end; runs on the GUI thread
  int icon_width = 0;
  int icon_height = 0;
  std::vector<std::uint8_t> icon_rgba;       // 8-bit RGBA, not premultiplied
  std::vector<std::uint8_t> attention_rgba;  // the same picture marked for attention
};

// What a click does; runs on the GUI thread. A click on the icon, on "Open Kestrow" or on a
// notification reveals the window, "Quit" quits; the id of any other menu entry is returned, for
// the program to act on.
std::optional<int> handle_tray_event(const platform::StatusIconEvent& event, TrayHost& host);

// The icon and its menu, served from now on (registered with a tray when one appears).
std::unique_ptr<TrayIcon> create_tray(TrayHost host);

// Creates the tray icon at start-up; tests without a bus pass none.
using TrayMaker = std::function<std::unique_ptr<TrayIcon>(TrayHost)>;
