#pragma once
// The font files the user interface draws with, chosen by the system's font configuration.

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

struct FontFiles {
  std::optional<std::filesystem::path> proportional;  // a sans-serif face for all body text
  std::optional<std::filesystem::path> symbol;        // a face that covers `symbols`
  std::optional<std::filesystem::path> monospace;
};

// Looks up the three faces; each is absent when the system has none.
FontFiles find_font_files(std::u32string_view symbols);

}  // namespace platform
