#pragma once
// The faces the screens draw with: a proportional and a monospace family, each followed by the
// symbol face for the glyphs it lacks. Every size of the atlas holds the glyphs the program's own
// texts use, the body size Latin, Greek and Cyrillic as well; texts with other glyphs extend
// every size between frames. A glyph that none of these faces has (a club named in Japanese, a
// save named in Thai) is looked up among the system's other faces when it is first drawn, and
// only that glyph of the face that has it joins the atlas. Sizes are points; the atlas holds them
// rasterised at the display's scale.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "platform/fonts.h"
#include "platform/mapped_file.h"

enum class Family { Proportional, Monospace };

// The symbols that the program's own texts use beyond Latin-1.
inline constexpr std::u32string_view kProgramSymbols =
    U"\u2714\u25CF\u25CB\u26A0\u2699\u2212\u2026\u00B7\u2192\u2022\u2013\u2014\u2018\u2019"
    U"\u201C\u201D\uFFFD";

class UiFonts {
 public:
  UiFonts();

  // Opens the three font files; a file that cannot be opened is skipped silently. The files stay
  // mapped for every later rebuild, and take memory only while a build reads them.
  void load_files(const platform::FontFiles& files);
  // True when at least one face was read.
  bool has_faces() const;

  // Notes the glyphs of a text drawn this frame that the atlas does not hold yet.
  void require(std::string_view utf8);
  // A glyph was noted that the next rebuild will add.
  bool needs_rebuild() const { return rebuild_wanted_; }

  // Fills the atlas with every family at every size, rasterised at `scale` pixels per point
  // (between frames only: the atlas's texture must be uploaded again afterwards). Glyphs that
  // the faces lack are looked up among the system's faces first.
  void build(ImFontAtlas& atlas, float scale = 1);

  // The font of a family at a size in points (the nearest built size when that one does not
  // exist).
  ImFont* font(Family family, float size) const;

 private:
  using Face = std::optional<platform::MappedFile>;

  // A face of the system's that draws glyphs that the families' faces lack.
  struct Fallback {
    platform::FontFace face;
    platform::MappedFile file;
    std::vector<ImWchar> glyphs;
    std::vector<ImWchar> ranges;  // the atlas keeps a pointer until the next build
  };

  void fill(ImFontAtlas& atlas, float scale);
  // Looks up faces for the wanted glyphs the atlas lacks and has not looked up before; true when
  // one was found.
  bool add_fallbacks();

  // The symbol face: its own file, or the family face that is the same file.
  const Face& symbol_face() const;

  Face proportional_, symbol_, monospace_;  // symbol_ stays empty when it is a family's
  bool symbol_is_proportional_ = false, symbol_is_monospace_ = false;
  std::vector<bool> wanted_;     // in every size, by code point of the basic multilingual plane
  std::vector<bool> looked_up_;  // among the system's faces, by code point
  std::vector<Fallback> fallbacks_;
  // The atlas keeps pointers to both until the next build.
  ImVector<ImWchar> ranges_;       // every size
  ImVector<ImWchar> body_ranges_;  // the body size: ranges_ and the scripts of names
  bool rebuild_wanted_ = false;
  std::map<std::pair<Family, int>, ImFont*> fonts_;
};
