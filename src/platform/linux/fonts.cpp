/*
 * Asks fontconfig for font files: a regular roman sans-serif face, a monospace face, a face
 * covering most of a set of symbols, and for each character a face that has it. Each public call
 * loads its own configuration and destroys it on return. The unique_ptr deleters release every
 * pattern, set and charset fontconfig hands out. All queries go through `prepared`, and a face is
 * accepted only when its format is TrueType or CFF, or has no format entry.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace platform {
namespace {

struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct CharSetDeleter {
  void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

std::optional<std::filesystem::path> file_of(FcPattern* font) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
    return std::nullopt;
  }
  return std::filesystem::path(reinterpret_cast<const char*>(file));
}

// A face without a format entry passes; otherwise only TrueType and CFF do, so bitmap and other
// formats are skipped.
bool is_truetype(FcPattern* font) {
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return true;
  const std::string_view f(reinterpret_cast<const char*>(format));
  return f == "TrueType" || f == "CFF";
}

// Weight and slant are added before the substitutions run, so the configuration's rules and
// defaults see them; FcFontMatch and FcFontSort then get a fully prepared pattern.
PatternPtr prepared(FcConfig* config, const char* family) {
  PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>(family)));
  if (!pattern) return nullptr;
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  return pattern;
}

std::optional<std::filesystem::path> best_match(FcConfig* config, const char* family) {
  PatternPtr pattern = prepared(config, family);
  if (!pattern) return std::nullopt;
  FcResult result = FcResultNoMatch;
  PatternPtr font(FcFontMatch(config, pattern.get(), &result));
  // A best match in another format gives no file; the next candidate is not tried.
  if (!font || !is_truetype(font.get())) return std::nullopt;
  return file_of(font.get());
}

using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

// The sans-serif faces in the configuration's order for a text of these characters.
FontSetPtr sorted_for(FcConfig* config, std::u32string_view characters) {
  PatternPtr pattern = prepared(config, "sans-serif");
  if (!pattern) return nullptr;
  // The characters go in as FC_CHARSET so that the sort ranks faces covering them higher.
  std::unique_ptr<FcCharSet, CharSetDeleter> wanted(FcCharSetCreate());
  for (char32_t c : characters)
    FcCharSetAddChar(wanted.get(), c);
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
  FcResult result = FcResultNoMatch;
  // With trim off (FcFalse), faces that add no coverage stay in the list; no union of charsets is
  // asked for.
  return FontSetPtr(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
}

// The face that covers most of the symbols, preferring the configuration's order on a tie.
std::optional<std::filesystem::path> symbol_face(FcConfig* config, std::u32string_view symbols) {
  const FontSetPtr sorted = sorted_for(config, symbols);
  if (!sorted) return std::nullopt;
  std::optional<std::filesystem::path> best;
  std::size_t best_count = 0;
  for (int i = 0; i < sorted->nfont; ++i) {
    FcPattern* font = sorted->fonts[i];
    FcCharSet* has = nullptr;
    if (!is_truetype(font) || FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch) {
      continue;
    }
    std::size_t count = 0;
    for (char32_t c : symbols)
      count += FcCharSetHasChar(has, c) ? 1 : 0;
    // Only a strictly higher count replaces the best, so ties keep the earlier face. Example with
    // three symbols: A covers 2, B covers 2, C covers 3; A is kept over B, then C wins and the
    // loop stops. A face covering none is never chosen.
    if (count > best_count) {
      best_count = count;
      best = file_of(font);
      if (count == symbols.size()) break;
    }
  }
  return best;
}

// Keeps its own copy of the face's charset, so later characters can be checked against it without
// another sort; the copy is destroyed with the Found.
struct Found {
  FontFace face;
  std::unique_ptr<FcCharSet, CharSetDeleter> has;
};

// The face the configuration ranks first for a sans-serif text of this character, among those
// that have it.
std::optional<Found> face_for(FcConfig* config, char32_t c) {
  const FontSetPtr sorted = sorted_for(config, std::u32string_view(&c, 1));
  if (!sorted) return std::nullopt;
  for (int i = 0; i < sorted->nfont; ++i) {
    FcPattern* font = sorted->fonts[i];
    FcCharSet* has = nullptr;
    if (!is_truetype(font) || FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch ||
        !FcCharSetHasChar(has, c)) {
      continue;
    }
    std::optional<std::filesystem::path> file = file_of(font);
    if (!file) continue;
    int index = 0;
    // FC_INDEX picks a face inside a collection file; without it the first face, 0, is used.
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    return Found{FontFace{std::move(*file), index},
                 std::unique_ptr<FcCharSet, CharSetDeleter>(FcCharSetCopy(has))};
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::optional<FontFace>> find_fallback_faces(std::u32string_view characters) {
  // One slot per character, left empty where no face has it; every slot stays empty when the
  // configuration fails to load.
  std::vector<std::optional<FontFace>> faces(characters.size());
  std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
  if (!config) return faces;
  // The characters of one name mostly share a face: one found already is asked first, so that a
  // name is drawn in one face where one has it all.
  std::vector<Found> found;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const char32_t c = characters[i];
    // Faces already found are checked in the order they were found. Example for "ab": if 'a'
    // brought face F and F's charset has 'b', then 'b' gets F without a new sort.
    auto known = std::find_if(found.begin(), found.end(),
                              [&](const Found& f) { return FcCharSetHasChar(f.has.get(), c); });
    if (known == found.end()) {
      std::optional<Found> face = face_for(config.get(), c);
      if (!face) continue;
      found.push_back(std::move(*face));
      known = std::prev(found.end());
    }
    faces[i] = known->face;
  }
  return faces;
}

FontFiles find_font_files(std::u32string_view symbols) {
  // A private configuration, released afterwards: the font lists are only needed once.
  std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
  // A configuration that fails to load gives a FontFiles with nothing set.
  if (!config) return {};
  FontFiles files;
  files.proportional = best_match(config.get(), "sans-serif");
  files.monospace = best_match(config.get(), "monospace");
  files.symbol = symbol_face(config.get(), symbols);
  return files;
}

}  // namespace platform
