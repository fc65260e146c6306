#include "app/fonts.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

// Every size some screen asks for, per family.
constexpr float kBodySize = 14;
constexpr float kProportionalSizes[] = {12, 14, 15, 16, 18, 19, 20};
constexpr float kMonospaceSizes[] = {13, 28};

// What every size holds from the start: ASCII and Latin-1.
constexpr std::pair<char32_t, char32_t> kBaseRanges[] = {{0x20, 0x7E}, {0xA0, 0xFF}};
// What the body size holds as well, for the names it shows: Latin Extended-A and -B, Greek and
// Cyrillic. Every glyph costs time and memory in every size, so the other sizes gain only the
// glyphs of texts actually drawn, between frames.
constexpr std::pair<char32_t, char32_t> kNameRanges[] = {
    {0x100, 0x24F}, {0x370, 0x3FF}, {0x400, 0x4FF}};
// Stands in for invalid text in file names. It joins the atlas when such a name is drawn: with
// it every size's lookup table would span the whole plane up to it.
constexpr char32_t kReplacementCharacter = 0xFFFD;

// The largest font file read; the faces of a desktop are a few megabytes at most.
constexpr std::uint64_t kMaxFontFileBytes = 64u << 20;

void add_face(ImFontAtlas& atlas, const platform::MappedFile& file, float size, bool merge,
              const ImWchar* ranges, int index = 0) {
  ImFontConfig config;
  config.FontNo = index;
  // Handed over as the atlas's own, so that it keeps a pointer instead of a copy of the whole
  // file for every size; marked ours again at once, so that the atlas never frees them: the
  // mapping stays ours for every later rebuild. The atlas only reads them.
  config.FontDataOwnedByAtlas = true;
  config.MergeMode = merge;
  config.OversampleH = 1;
  config.OversampleV = 1;
  config.PixelSnapH = true;
  const std::string_view bytes = file.bytes();
  atlas.AddFontFromMemoryTTF(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), size,
                             &config, ranges);
  atlas.ConfigData.back().FontDataOwnedByAtlas = false;
}

}  // namespace

UiFonts::UiFonts() : wanted_(0x10000, false), looked_up_(0x10000, false) {
  for (auto [first, last] : kBaseRanges) {
    for (char32_t c = first; c <= last; ++c)
      wanted_[c] = true;
  }
  for (char32_t c : kProgramSymbols)
    wanted_[c] = c != kReplacementCharacter;
}

void UiFonts::load_files(const platform::FontFiles& files) {
  const auto open = [](const std::optional<std::filesystem::path>& path) -> Face {
    if (!path) return std::nullopt;
    return platform::MappedFile::open(*path, kMaxFontFileBytes);
  };
  proportional_ = open(files.proportional);
  monospace_ = open(files.monospace);
  // A family whose main face is the symbol face itself gains nothing from merging it again, and
  // a face used twice is opened once.
  symbol_is_proportional_ = files.symbol && files.symbol == files.proportional;
  symbol_is_monospace_ = files.symbol && files.symbol == files.monospace;
  symbol_ = symbol_is_proportional_ || symbol_is_monospace_ ? std::nullopt : open(files.symbol);
}

const UiFonts::Face& UiFonts::symbol_face() const {
  if (symbol_is_proportional_) return proportional_;
  if (symbol_is_monospace_) return monospace_;
  return symbol_;
}

bool UiFonts::has_faces() const {
  return proportional_ || monospace_ || symbol_;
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

void UiFonts::build(ImFontAtlas& atlas, float scale) {
  fill(atlas, scale);
  // The first glyph of a new script finds its face here; the atlas is then filled again with it.
  if (add_fallbacks()) fill(atlas, scale);
}

bool UiFonts::add_fallbacks() {
  // Without faces of its own the toolkit's small built-in font draws everything as it can.
  if (!has_faces() || fonts_.empty()) return false;
  const ImFont* body = font(Family::Proportional, kBodySize);
  std::u32string missing;
  for (std::size_t c = 0x100; c < wanted_.size(); ++c) {
    if (!wanted_[c] || looked_up_[c]) continue;
    looked_up_[c] = true;  // a glyph no face has is looked for once
    if (body->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) {
      missing.push_back(static_cast<char32_t>(c));
    }
  }
  if (missing.empty()) return false;
  const std::vector<std::optional<platform::FontFace>> faces =
      platform::find_fallback_faces(missing);
  bool added = false;
  for (std::size_t i = 0; i < missing.size() && i < faces.size(); ++i) {
    if (!faces[i]) continue;
    auto found = std::find_if(fallbacks_.begin(), fallbacks_.end(),
                              [&](const Fallback& f) { return f.face == *faces[i]; });
    if (found == fallbacks_.end()) {
      std::optional<platform::MappedFile> file =
          platform::MappedFile::open(faces[i]->file, kMaxFontFileBytes);
      if (!file) continue;
      fallbacks_.push_back(Fallback{*faces[i], std::move(*file), {}, {}});
      found = std::prev(fallbacks_.end());
    }
    found->glyphs.push_back(static_cast<ImWchar>(missing[i]));
    added = true;
  }
  return added;
}

void UiFonts::fill(ImFontAtlas& atlas, float scale) {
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
  for (auto [first, last] : kNameRanges) {
    for (char32_t c = first; c <= last; ++c)
      builder.AddChar(static_cast<ImWchar>(c));
  }
  body_ranges_.clear();
  builder.BuildRanges(&body_ranges_);

  for (Fallback& fallback : fallbacks_) {
    ImFontGlyphRangesBuilder glyphs;
    for (ImWchar c : fallback.glyphs)
      glyphs.AddChar(c);
    ImVector<ImWchar> ranges;
    glyphs.BuildRanges(&ranges);
    fallback.ranges.assign(ranges.begin(), ranges.end());
  }

  const Face& symbol = symbol_face();
  const auto add_family = [&](Family family, const Face& main, float size) {
    const int key = static_cast<int>(std::lround(size));
    // Rasterised at the size it is shown at, so that every glyph is sharp on the display.
    const float pixels = std::round(size * scale);
    const Face* first = main ? &main : (symbol ? &symbol : nullptr);
    if (first == nullptr) {
      // No face at all: the toolkit's own small bitmap font, so that text still shows.
      ImFontConfig config;
      config.SizePixels = pixels;
      fonts_[{family, key}] = atlas.AddFontDefault(&config);
      return;
    }
    const ImWchar* ranges =
        family == Family::Proportional && size == kBodySize ? body_ranges_.Data : ranges_.Data;
    add_face(atlas, **first, pixels, false, ranges);
    ImFont* font = atlas.Fonts.back();
    const bool same =
        family == Family::Proportional ? symbol_is_proportional_ : symbol_is_monospace_;
    if (first != &symbol && symbol && !same) add_face(atlas, *symbol, pixels, true, ranges);
    for (const Fallback& fallback : fallbacks_)
      add_face(atlas, fallback.file, pixels, true, fallback.ranges.data(), fallback.face.index);
    fonts_[{family, key}] = font;
  };
  // The body size first: the toolkit uses the first font as the default.
  add_family(Family::Proportional, proportional_, kBodySize);
  for (float size : kProportionalSizes) {
    if (size != kBodySize) add_family(Family::Proportional, proportional_, size);
  }
  for (float size : kMonospaceSizes)
    add_family(Family::Monospace, monospace_, size);
  atlas.Build();
  // The glyphs are in the atlas now; the files are read again only by the next rebuild.
  for (const Face* face : {&proportional_, &monospace_, &symbol_}) {
    if (*face) (*face)->release_pages();
  }
  for (const Fallback& fallback : fallbacks_)
    fallback.file.release_pages();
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
