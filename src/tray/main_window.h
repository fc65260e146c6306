#pragma once
// The program's main window as the tray handlers and a second start see it, and the one way of
// bringing it back. Used on the GUI thread only.

#include <functional>

#include "state/ui_context.h"

// What the program does with its main window; the window host implements it on its own window.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual void show() = 0;     // visible again after hiding in the tray
  virtual void restore() = 0;  // back from minimized or maximized to its normal placement
  virtual void focus() = 0;    // to the front, with the keyboard focus
};

// Finds the program's own main window; null when there is none (yet). On Linux the host owns its
// window and answers directly, so no other process's window can ever be returned.
using MainWindowLookup = std::function<MainWindow*()>;

// The main window's handle, empty until a lookup has found it.
struct WindowSlot {
  MainWindow* window = nullptr;
  MainWindowLookup find_main_window;  // empty: no window to find (a program without one)
};

// Fills an empty slot from its lookup; an unsuccessful lookup leaves it empty, so the next use
// tries again.
void fill_window_slot(WindowSlot& slot);

// Shows, restores and focuses the main window when one is known, and in every case asks for a
// frame. Serves the tray, a second start and anything else that brings the window back.
void reveal_window(WindowSlot& slot, UiContext& ui);
