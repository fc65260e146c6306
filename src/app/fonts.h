#pragma once
// The faces the screens draw with: a proportional and a monospace family, each followed by the
// symbol face for the glyphs it lacks. Every size of the atlas holds the glyphs the program's own
// texts use, the body size Latin, Greek and Cyrillic as well; texts with other glyphs extend
// every size between frames.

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

  // Fills the atlas with every family at every size (between frames only: the atlas's texture
  // must be uploaded again afterwards).
  void build(ImFontAtlas& atlas);

  // The font of a family at a size (the nearest built size when that one does not exist).
  ImFont* font(Family family, float size) const;

 private:
  using Face = std::optional<platform::MappedFile>;

  // The symbol face: its own file, or the family face that is the same file.
  const Face& symbol_face() const;

  Face proportional_, symbol_, monospace_;  // symbol_ stays empty when it is a family's
  bool symbol_is_proportional_ = false, symbol_is_monospace_ = false;
  std::vector<bool> wanted_;  // in every size, by code point of the basic multilingual plane
  // The atlas keeps pointers to both until the next build.
  ImVector<ImWchar> ranges_;       // every size
  ImVector<ImWchar> body_ranges_;  // the body size: ranges_ and the scripts of names
  bool rebuild_wanted_ = false;
  std::map<std::pair<Family, int>, ImFont*> fonts_;
};
