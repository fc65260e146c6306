#pragma once
// What a frame drew, item by item, so that tests can read the screen and act on it by text.

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/palette.h"

enum class ItemKind { Label, Button, Checkbox, Hyperlink, Spinner, Image, TextField, Tooltip };

struct DrawnItem {
  ItemKind kind = ItemKind::Label;
  std::string text;
  ImVec2 min, max;  // the item's rectangle in screen coordinates
  bool enabled = true;
  Rgb colour;            // the colour of its text (or image tint)
  std::string window;    // the name of the window it lies in
  bool checked = false;  // checkboxes
  std::string link;      // hyperlinks: the address
};

struct Probe {
  std::vector<DrawnItem> items;

  void clear() { items.clear(); }
  // The first item with exactly this text, or null.
  const DrawnItem* find(std::string_view text) const;
  const DrawnItem* find(std::string_view text, ItemKind kind) const;
  // Every item drawn inside the named window.
  std::vector<DrawnItem> in_window(std::string_view window) const;
  bool contains(std::string_view text) const { return find(text) != nullptr; }
};
