#include "app/fonts.h"

#include <imgui_internal.h>

#include <cmath>
#include <cstdlib>

#include "platform/filesystem.h"

namespace {

// Every size some screen asks for, per family.
constexpr float kProportionalSizes[] = {12, 14, 15, 16, 18, 19, 20};
constexpr float kMonospaceSizes[] = {13, 28};

// Latin-1, Latin Extended-A and -B, Greek and Cyrillic.
constexpr std::pair<char32_t, char32_t> kBaseRanges[] = {
    {0x20, 0x7E}, {0xA0, 0x24F}, {0x370, 0x3FF}, {0x400, 0x4FF}};

void add_face(ImFontAtlas& atlas, std::string& bytes, float size, bool merge,
              const ImWchar* ranges) {
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;  // the bytes stay ours, so the atlas can be rebuilt
  config.MergeMode = merge;
  config.OversampleH = 1;
  config.OversampleV = 1;
  config.PixelSnapH = true;
  atlas.AddFontFromMemoryTTF(bytes.data(), static_cast<int>(bytes.size()), size, &config, ranges);
}

}  // namespace

UiFonts::UiFonts() : wanted_(0x10000, false) {
  for (auto [first, last] : kBaseRanges) {
    for (char32_t c = first; c <= last; ++c)
      wanted_[c] = true;
  }
  for (char32_t c : kProgramSymbols)
    wanted_[c] = true;
}

void UiFonts::load_files(const platform::FontFiles& files) {
  const auto read = [](const std::optional<std::filesystem::path>& path) {
    if (!path) return std::string();
    return platform::read_whole_file(*path, 64u << 20).value_or(std::string());
  };
  proportional_ = read(files.proportional);
  symbol_ = read(files.symbol);
  monospace_ = read(files.monospace);
  // A family whose main face is the symbol face itself gains nothing from merging it again.
  symbol_is_proportional_ = files.symbol && files.symbol == files.proportional;
  symbol_is_monospace_ = files.symbol && files.symbol == files.monospace;
}

bool UiFonts::has_faces() const {
  return !proportional_.empty() || !symbol_.empty() || !monospace_.empty();
}

void UiFonts::require(std::string_view utf8) {
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    unsigned int c = 0;
    const int length = ImTextCharFromUtf8(&c, p, end);
    if (length <= 0) break;
    p += length;
    if (c < wanted_.size() && !wanted_[c]) {
      // Remembered at once, so a glyph that no face has is asked for only once.
      wanted_[c] = true;
      rebuild_wanted_ = true;
    }
  }
}

void UiFonts::build(ImFontAtlas& atlas) {
  atlas.Clear();
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  fonts_.clear();
  rebuild_wanted_ = false;

  ImFontGlyphRangesBuilder builder;
  for (std::size_t c = 1; c < wanted_.size(); ++c) {
    if (wanted_[c]) builder.AddChar(static_cast<ImWchar>(c));
  }
  ranges_.clear();
  builder.BuildRanges(&ranges_);

  const auto add_family = [&](Family family, std::string& main, float size) {
    const int key = static_cast<int>(std::lround(size));
    std::string* first = !main.empty() ? &main : (!symbol_.empty() ? &symbol_ : nullptr);
    if (first == nullptr) {
      // No face at all: the toolkit's own small bitmap font, so that text still shows.
      ImFontConfig config;
      config.SizePixels = size;
      fonts_[{family, key}] = atlas.AddFontDefault(&config);
      return;
    }
    add_face(atlas, *first, size, false, ranges_.Data);
    ImFont* font = atlas.Fonts.back();
    const bool same =
        family == Family::Proportional ? symbol_is_proportional_ : symbol_is_monospace_;
    if (first != &symbol_ && !symbol_.empty() && !same)
      add_face(atlas, symbol_, size, true, ranges_.Data);
    fonts_[{family, key}] = font;
  };
  // The body size first: the toolkit uses the first font as the default.
  add_family(Family::Proportional, proportional_, 14);
  for (float size : kProportionalSizes) {
    if (size != 14) add_family(Family::Proportional, proportional_, size);
  }
  for (float size : kMonospaceSizes)
    add_family(Family::Monospace, monospace_, size);
  atlas.Build();
}

ImFont* UiFonts::font(Family family, float size) const {
  const int key = static_cast<int>(std::lround(size));
  ImFont* best = nullptr;
  int best_distance = 1 << 30;
  for (const auto& [k, font] : fonts_) {
    if (k.first != family) continue;
    const int distance = std::abs(k.second - key);
    if (distance < best_distance) {
      best_distance = distance;
      best = font;
    }
  }
  if (best == nullptr && family == Family::Monospace) return font(Family::Proportional, size);
  return best != nullptr ? best : ImGui::GetFont();
}
