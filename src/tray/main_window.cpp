/*
 * Fills the slot from its lookup on first use and brings a found window back by showing, restoring
 * and focusing it, then always requests a frame.
 */
#include "tray/main_window.h"

void fill_window_slot(WindowSlot& slot) {
  if (slot.window == nullptr && slot.find_main_window) slot.window = slot.find_main_window();
}

void reveal_window(WindowSlot& slot, UiContext& ui) {
  fill_window_slot(slot);
  if (slot.window != nullptr) {
    slot.window->show();
    slot.window->restore();
    slot.window->focus();
  }
  ui.request_repaint();
}
