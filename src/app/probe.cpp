/*
 * Answers queries over the items a frame recorded, scanning `items` in drawing order. The lookups
 * return pointers into `items`: the first match or null, or every match. These pointers hold only
 * until the items are cleared or added to. in_window returns copies instead, which outlive the
 * next clear.
 */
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

std::vector<const DrawnItem*> Probe::all_of(ItemKind kind) const {
  std::vector<const DrawnItem*> found;
  for (const DrawnItem& item : items) {
    if (item.kind == kind) found.push_back(&item);
  }
  return found;
}

std::vector<const DrawnItem*> Probe::find_all(std::string_view text) const {
  std::vector<const DrawnItem*> found;
  for (const DrawnItem& item : items) {
    if (item.text == text) found.push_back(&item);
  }
  return found;
}

const DrawnItem* Probe::find_in_row(std::string_view text, const DrawnItem& row_item) const {
  for (const DrawnItem& item : items) {
    // The match is inclusive of the row item's top and bottom. For a row spanning 100..120, an
    // item spanning 105..115 (centre 110) matches. The row item itself matches if its text is the
    // one asked for.
    const float centre = (item.min.y + item.max.y) / 2;
    if (item.text == text && centre >= row_item.min.y && centre <= row_item.max.y) return &item;
  }
  return nullptr;
}

std::vector<DrawnItem> Probe::in_window(std::string_view window) const {
  std::vector<DrawnItem> found;
  for (const DrawnItem& item : items) {
    // Matching the root as well as the innermost window means that naming a panel also returns the
    // items inside its child windows.
    if (item.window == window || item.root == window) found.push_back(item);
  }
  return found;
}
