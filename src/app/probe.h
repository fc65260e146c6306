#pragma once
// What a frame drew, item by item, so that tests can read the screen and act on it by text.

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/palette.h"

enum class ItemKind {
  Label,
  Button,
  Checkbox,
  Hyperlink,
  Spinner,
  Image,
  TextField,
  Tooltip,
  Fill,  // a painted rectangle: a row's background, a colour swatch
};

struct DrawnItem {
  ItemKind kind = ItemKind::Label;
  std::string text;
  ImVec2 min, max;  // the item's rectangle in screen coordinates
  bool enabled = true;
  Rgb colour;            // the colour of its text (or image tint)
  std::string window;    // the name of the innermost window it lies in
  std::string root;      // the name of that window's root (a panel, a modal window)
  bool checked = false;  // checkboxes; text fields: masked
  std::string link;      // hyperlinks: the address
  Rgb outline;           // text fields and framed buttons: the colour of the outline drawn
  bool focused = false;  // has the keyboard focus, its ring drawn
  bool cut = false;      // labels: shorter than their text, ending in an ellipsis
};

struct Probe {
  std::vector<DrawnItem> items;

  void clear() { items.clear(); }
  // The first item with exactly this text, or null.
  const DrawnItem* find(std::string_view text) const;
  const DrawnItem* find(std::string_view text, ItemKind kind) const;
  // Every item of a kind, in drawing order.
  std::vector<const DrawnItem*> all_of(ItemKind kind) const;
  // Every item with exactly this text, in drawing order.
  std::vector<const DrawnItem*> find_all(std::string_view text) const;
  // The first item with this text whose vertical centre lies within the other item's height,
  // or null: the item of that text in the same table row.
  const DrawnItem* find_in_row(std::string_view text, const DrawnItem& row_item) const;
  // Every item drawn inside the named window, directly or inside windows within it.
  std::vector<DrawnItem> in_window(std::string_view window) const;
  bool contains(std::string_view text) const { return find(text) != nullptr; }
};
