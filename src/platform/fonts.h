#pragma once
// The font files the user interface draws with, chosen by the system's font configuration.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

struct FontFiles {
  std::optional<std::filesystem::path> proportional;  // a sans-serif face for all body text
  std::optional<std::filesystem::path> symbol;        // a face that covers `symbols`
  std::optional<std::filesystem::path> monospace;
};

// Looks up the three faces; each is absent when the system has none.
FontFiles find_font_files(std::u32string_view symbols);

// One face of a font file (a collection holds several).
struct FontFace {
  std::filesystem::path file;
  int index = 0;

  bool operator==(const FontFace&) const = default;
};

// For each of `characters` in order, the system's face for its script (Chinese, Japanese,
// Korean, Thai, the scripts of India and others), or nothing when the system has none.
std::vector<std::optional<FontFace>> find_fallback_faces(std::u32string_view characters);

}  // namespace platform
