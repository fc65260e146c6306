// The atlas on the real fonts of the machine: what each size holds and what joins it between
// frames.

#include <gtest/gtest.h>

#include "app/ui_harness.h"
#include "app/widgets.h"

namespace {

// A text drawn once in the given style, then once more: the harness rebuilds the atlas between
// the two frames, as the window does.
void draw_twice(UiHarness& h, const char* text, const TextStyle& style) {
  h.draw([&] { ui::label(text, style); });
  h.draw([&] { ui::label(text, style); });
  EXPECT_FALSE(h.session().fonts.needs_rebuild());
}

TEST(Fonts, GlyphsOfATextDrawnAtAnySizeJoinThatSize) {
  struct Case {
    const char* what;
    const char* text;
    TextStyle style;
    std::vector<ImWchar> glyphs;
  };
  const Case cases[] = {
      {"Greek in a heading",
       "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",  // Ωμέγα
       text_style::heading(),
       {0x3A9, 0x3BC, 0x3AD}},
      {"Cyrillic in small text",
       "\xD0\x96\xD1\x83\xD0\xBA",  // Жук
       text_style::small(),
       {0x416, 0x443}},
      {"Latin Extended in monospace",
       "\xC5\x81\xC3\xB3\xC4\x91",
       text_style::monospace(),  // Łóđ
       {0x141, 0xF3, 0x111}},
      // Stands for invalid text in a file name; drawn as itself, not as the fallback glyph.
      {"the replacement character", "Career\xEF\xBF\xBD.fm", text_style::body(), {0xFFFD}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UiHarness h(/*real_fonts=*/true);
    ASSERT_TRUE(h.session().fonts.has_faces()) << "the test machine has no fonts";
    draw_twice(h, c.text, c.style);
    ImFont* font = h.session().fonts.font(c.style.family, c.style.size);
    for (ImWchar glyph : c.glyphs)
      EXPECT_NE(font->FindGlyphNoFallback(glyph), nullptr) << std::hex << glyph;
  }
}

TEST(Fonts, EverySizeHoldsTheProgramsOwnSymbolsFromTheStart) {
  UiHarness h(/*real_fonts=*/true);
  ASSERT_TRUE(h.session().fonts.has_faces()) << "the test machine has no fonts";
  for (const auto& [family, size] : {std::pair{Family::Proportional, 12.f},
                                     {Family::Proportional, 19.f},
                                     {Family::Proportional, 20.f},
                                     {Family::Monospace, 13.f}}) {
    ImFont* font = h.session().fonts.font(family, size);
    for (char32_t c : kProgramSymbols) {
      if (c == 0xFFFD) continue;  // joins when a text has it
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
          << size << " " << std::hex << static_cast<int>(c);
    }
    for (ImWchar c : {u'A', u'z', u'\u00e9', u'\u00df'})
      EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << size << " " << std::hex << c;
  }
}

// Names in scripts that the main faces lack take their glyphs from the system's face for that
// script, once they are drawn; only those glyphs join the atlas.
TEST(Fonts, NamesInJapaneseAndKoreanGetTheirGlyphsFromTheSystemsFaces) {
  struct Case {
    const char* what;
    const char* name;
    std::vector<ImWchar> glyphs;
  };
  const Case cases[] = {
      {"a save named in Japanese",
       "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xAA"
       "\xE3\x82\xA2.fm",  // 東京のキャリア.fm
       {0x6771, 0x4EAC, 0x306E, 0x30AD, 0x30E3, 0x30EA, 0x30A2}},
      {"a save named in Korean",
       "\xEC\x84\x9C\xEC\x9A\xB8 \xEA\xB2\xBD\xEB\xA0\xA5.fm",  // 서울 경력.fm
       {0xC11C, 0xC6B8, 0xACBD, 0xB825}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UiHarness h(/*real_fonts=*/true);
    ASSERT_TRUE(h.session().fonts.has_faces()) << "the test machine has no fonts";
    ImFont* body = h.session().fonts.font(Family::Proportional, 14);
    for (ImWchar glyph : c.glyphs)
      EXPECT_EQ(body->FindGlyphNoFallback(glyph), nullptr) << "before the name is drawn";
    draw_twice(h, c.name, text_style::body());
    for (float size : {14.f, 12.f, 20.f}) {
      ImFont* font = h.session().fonts.font(Family::Proportional, size);
      for (ImWchar glyph : c.glyphs)
        EXPECT_NE(font->FindGlyphNoFallback(glyph), nullptr) << size << " " << std::hex << glyph;
    }
    // Only the glyphs drawn, never whole scripts: a neighbour of a name's glyph stays out.
    body = h.session().fonts.font(Family::Proportional, 14);
    EXPECT_EQ(body->FindGlyphNoFallback(static_cast<ImWchar>(c.glyphs[0] + 1)), nullptr);
    EXPECT_LT(body->Glyphs.Size, 1200);
  }
}

}  // namespace
