#include "app/probe.h"

const DrawnItem* Probe::find(std::string_view text) const {
  for (const DrawnItem& item : items) {
    if (item.text == text) return &item;
  }
  return nullptr;
}

const DrawnItem* Probe::find(std::string_view text, ItemKind kind) const {
  for (const DrawnItem& item : items) {
    if (item.text == text && item.kind == kind) return &item;
  }
  return nullptr;
}

std::vector<DrawnItem> Probe::in_window(std::string_view window) const {
  std::vector<DrawnItem> found;
  for (const DrawnItem& item : items) {
    if (item.window == window) found.push_back(item);
  }
  return found;
}
