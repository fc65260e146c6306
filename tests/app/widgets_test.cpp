// The shared building blocks, drawn in a plain window and read through the probe.

#include <gtest/gtest.h>

#include "app/ui_harness.h"
#include "app/widgets.h"

namespace {

// A colour given inside strong or weak wins over that style's own colour; amber_label is amber.
TEST(Widgets, AnExplicitColourWinsOverStrongAndWeak) {
  UiHarness h;
  h.draw([] {
    ui::label("strong", text_style::strong());
    ui::label("weak", text_style::weak());
    ui::label("plain");
    ui::label("All synced", text_style::strong(text_style::coloured(colours().ok_green)));
    ui::label("weak green", text_style::weak(text_style::coloured(colours().ok_green)));
    ui::amber_label("amber");
  });
  struct Case {
    const char* text;
    Rgb colour;
  };
  const Case cases[] = {{"strong", colours().strong_text},  {"weak", colours().weak_text},
                        {"plain", colours().text},          {"All synced", colours().ok_green},
                        {"weak green", colours().ok_green}, {"amber", colours().warn_amber}};
  for (const Case& c : cases) {
    const DrawnItem* item = h.probe().find(c.text);
    ASSERT_NE(item, nullptr) << c.text;
    EXPECT_EQ(item->colour, c.colour) << c.text;
  }
}

// The logo is drawn 26 points square, and the wordmark beside it keeps its texture's shape.
TEST(Widgets, TheLogoLockupKeepsTheWordmarksProportions) {
  UiHarness h;
  const Texture logo{reinterpret_cast<ImTextureID>(1), 64, 64, "logo"};
  const Texture wordmark{reinterpret_cast<ImTextureID>(2), 141, 48, "wordmark"};
  h.draw([&] { ui::logo_lockup(logo, wordmark, 26); });
  const DrawnItem* l = h.probe().find("logo");
  const DrawnItem* w = h.probe().find("wordmark");
  ASSERT_TRUE(l && w);
  EXPECT_FLOAT_EQ(l->max.x - l->min.x, 26);
  EXPECT_FLOAT_EQ(l->max.y - l->min.y, 26);
  // 44.3 over 15.08 is about 2.94, the texture's 141/48, so the wordmark is scaled without
  // stretching.
  EXPECT_NEAR(w->max.x - w->min.x, 44.3, 0.05);
  EXPECT_NEAR(w->max.y - w->min.y, 15.08, 0.05);
  EXPECT_NEAR(w->min.x - l->max.x, 7.8, 0.01);
  // Centred on the logo.
  EXPECT_NEAR((w->min.y + w->max.y) / 2, (l->min.y + l->max.y) / 2, 0.01);
}

TEST(Widgets, SectionHeadingsAreSmallWeakCapitals) {
  UiHarness h;
  h.draw([] { ui::section_heading("Saves folders"); });
  // The heading's text is drawn in capitals, so the probe finds it in that form.
  const DrawnItem* heading = h.probe().find("SAVES FOLDERS");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->colour, colours().weak_text);
}

// A label cut to 80 points shows its full text in a tooltip on hover; one that fits shows none.
TEST(Widgets, ATruncatedLabelShowsItsFullTextOnHover) {
  UiHarness h;
  const std::string long_text(200, 'x');
  const auto draw = [&] {
    ui::truncated_label(long_text, 80);
    ui::truncated_label("short", 80);
  };
  h.draw(draw);
  const DrawnItem* cut = h.probe().find(long_text, ItemKind::Label);
  ASSERT_NE(cut, nullptr);
  // Half a point of slack allows for rounding at the cut.
  EXPECT_LE(cut->max.x - cut->min.x, 80.5);
  // The pointer moves to the cut label's centre; the tooltip is read after two more frames.
  ImGui::GetIO().MousePos = ImVec2((cut->min.x + cut->max.x) / 2, (cut->min.y + cut->max.y) / 2);
  h.draw(draw);
  h.draw(draw);
  EXPECT_NE(h.probe().find(long_text, ItemKind::Tooltip), nullptr);

  const DrawnItem* fits = h.probe().find("short", ItemKind::Label);
  ASSERT_NE(fits, nullptr);
  // Two points in from the short label's left edge, so the pointer lies on its text.
  ImGui::GetIO().MousePos = ImVec2(fits->min.x + 2, (fits->min.y + fits->max.y) / 2);
  h.draw(draw);
  h.draw(draw);
  EXPECT_EQ(h.probe().find("short", ItemKind::Tooltip), nullptr);
}

// A disabled accent button uses strong text rather than the accent's text colour, and pressing it
// does nothing.
TEST(Widgets, ADisabledButtonIgnoresClicks) {
  UiHarness h;
  int clicks = 0;
  bool enabled = false;
  const auto draw = [&] {
    if (ui::add_button(ui::accent_button("Sync all"), enabled)) ++clicks;
  };
  h.draw(draw);
  const DrawnItem* button = h.probe().find("Sync all");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->enabled);
  EXPECT_EQ(button->colour, colours().strong_text);
  const ImVec2 centre((button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2);
  // The same press over three frames as click_at, but redrawing this content with draw rather than
  // frame.
  const auto click = [&] {
    ImGui::GetIO().MousePos = centre;
    h.draw(draw);
    ImGui::GetIO().MouseDown[0] = true;
    h.draw(draw);
    ImGui::GetIO().MouseDown[0] = false;
    h.draw(draw);
  };
  click();
  EXPECT_EQ(clicks, 0);
  enabled = true;
  // Once enabled, the same three frames count exactly one click.
  click();
  EXPECT_EQ(clicks, 1);
}

TEST(Widgets, AHyperlinkOpensItsAddress) {
  UiHarness h;
  const auto draw = [] { ui::hyperlink("Privacy policy", "https://example.test/privacy"); };
  h.draw(draw);
  const DrawnItem* link = h.probe().find("Privacy policy", ItemKind::Hyperlink);
  ASSERT_NE(link, nullptr);
  ImGui::GetIO().MousePos =
      ImVec2((link->min.x + link->max.x) / 2, (link->min.y + link->max.y) / 2);
  h.draw(draw);
  ImGui::GetIO().MouseDown[0] = true;
  h.draw(draw);
  ImGui::GetIO().MouseDown[0] = false;
  h.draw(draw);
  // The link's address is opened through the recording UI, once.
  EXPECT_EQ(h.ui().opened_urls(), std::vector<std::string>{"https://example.test/privacy"});
}

TEST(Widgets, TextTypedIntoAFieldReachesItsValue) {
  UiHarness h;
  std::string token;
  // set_content is used because type_into runs frames through frame(), which draws only the set
  // content.
  h.set_content([&] { ui::text_field("token", &token, "Paste your token", 320); });
  h.frame();
  const DrawnItem* field = h.probe().find("token", ItemKind::TextField);
  ASSERT_NE(field, nullptr);
  EXPECT_NEAR(field->max.x - field->min.x, 320, 0.5);
  // Spaces at both ends and a two-byte UTF-8 sequence come through unchanged: the field neither
  // trims nor splits them.
  ASSERT_TRUE(h.type_into("token", " abc-\xC3\xA9 "));
  EXPECT_EQ(token, " abc-\xC3\xA9 ");
}

// The gap between two labels equals the space asked for, including small values.
TEST(Widgets, SpaceIsTheGapBetweenTwoItemsEvenBelowTheItemSpacing) {
  UiHarness h;
  for (float points : {2.f, 4.f, 14.f, 40.f}) {
    h.draw([&] {
      ui::label("above");
      ui::space(points);
      ui::label("below");
    });
    const DrawnItem* above = h.probe().find("above");
    const DrawnItem* below = h.probe().find("below");
    ASSERT_TRUE(above && below);
    // Measured from the upper item's bottom edge to the lower one's top edge.
    EXPECT_FLOAT_EQ(below->min.y - above->max.y, points) << points;
  }
  // At the top of a window the space is measured from where the content starts.
  h.draw([] {
    ui::space(40);
    ui::label("first");
  });
  // The window's padding is where content starts, so the space is counted from there.
  EXPECT_FLOAT_EQ(h.probe().find("first")->min.y - ImGui::GetStyle().WindowPadding.y, 40);
}

TEST(Widgets, AFramelessButtonKeepsItsLookUnderThePointerAndTurnsStrongOnlyWhenPressed) {
  UiHarness h;
  h.set_content([] {
    // Weak text at rest turns strong only while pressed; an explicit green stays green throughout.
    ui::add_button(ui::frameless_button("Use a token instead", text_style::weak()));
    ui::add_button(ui::frameless_button("Auto-sync on", text_style::coloured(colours().ok_green)));
  });
  h.frame();
  struct Case {
    const char* text;
    Rgb at_rest, pressed;
  };
  const Case cases[] = {{"Use a token instead", colours().weak_text, colours().strong_text},
                        {"Auto-sync on", colours().ok_green, colours().ok_green}};
  for (const Case& c : cases) {
    const DrawnItem* item = h.probe().find(c.text);
    ASSERT_NE(item, nullptr) << c.text;
    EXPECT_EQ(item->colour, c.at_rest) << c.text;
    h.hover(ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2));
    EXPECT_EQ(h.probe().find(c.text)->colour, c.at_rest) << c.text << " under the pointer";
    // Held down for one frame, so the colour is read while the button is pressed.
    ImGui::GetIO().MouseDown[0] = true;
    h.frame();
    EXPECT_EQ(h.probe().find(c.text)->colour, c.pressed) << c.text << " pressed";
    // Released before the next case, so the button is not left pressed.
    ImGui::GetIO().MouseDown[0] = false;
    h.frame();
  }
}

// The outline is the control border at rest and the accent under the pointer or while the field
// takes typing.
TEST(Widgets, ATextFieldTakesTheAccentOutlineUnderThePointerAndWhileTyping) {
  UiHarness h;
  std::string value;
  h.set_content([&] {
    ui::label("elsewhere");
    ui::text_field("token", &value, "Paste your token", 320);
  });
  h.frame();
  const DrawnItem* field = h.probe().find("token", ItemKind::TextField);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->outline, colours().control_border);
  // Twenty points into the field, so the pointer is over its input area.
  h.hover(ImVec2(field->min.x + 20, (field->min.y + field->max.y) / 2));
  EXPECT_EQ(h.probe().find("token", ItemKind::TextField)->outline, colours().accent);
  ASSERT_TRUE(h.type_into("token", "abc"));
  // Typing goes on with the pointer elsewhere.
  const DrawnItem* elsewhere = h.probe().find("elsewhere");
  // The pointer moves onto the other label while the field keeps its focus.
  ImGui::GetIO().MousePos = ImVec2(elsewhere->min.x + 2, elsewhere->min.y + 2);
  h.frame();
  EXPECT_EQ(h.probe().find("token", ItemKind::TextField)->outline, colours().accent);
}

TEST(Widgets, AWrappedLabelWrapsAtTheWidthItIsGiven) {
  UiHarness h;
  const std::string text =
      "Kestrow reads a few small parts of each save and sends them to the service.";
  // The empty style leaves the text plain; 150 is the wrap width.
  h.draw([&] { ui::label_wrapped(text, {}, 150); });
  const DrawnItem* item = h.probe().find(text);
  ASSERT_NE(item, nullptr);
  EXPECT_LE(item->max.x - item->min.x, 150.5);
  // More than two font heights tall, so the text broke over several lines.
  EXPECT_GT(item->max.y - item->min.y, 2 * ImGui::GetFontSize());
}

TEST(Widgets, ARowCentresItsItemsVerticallyAndPlacesThemFromBothEnds) {
  UiHarness h;
  h.draw([] {
    {
      // A row 30 points high: every item's centre lands at top + 15.
      ui::Row row(30);
      const TextStyle small = text_style::small();
      row.next(ui::text_size("left", small));
      ui::label("left", small);
      const ButtonSpec button = ui::accent_button("Sync all (3)");
      // Items placed from the right are placed right to left: first the button at the window's
      // right edge, then the label beside it.
      row.next_from_right(ui::button_size(button));
      ui::add_button(button);
      row.next_from_right(ui::text_size("second"));
      ui::label("second");
    }
    ui::label("below");
  });
  const DrawnItem* left = h.probe().find("left");
  const DrawnItem* button = h.probe().find("Sync all (3)");
  const DrawnItem* second = h.probe().find("second");
  const DrawnItem* below = h.probe().find("below");
  ASSERT_TRUE(left && button && second && below);
  const float top = ImGui::GetStyle().WindowPadding.y;
  for (const DrawnItem* item : {left, button, second}) {
    EXPECT_FLOAT_EQ((item->min.y + item->max.y) / 2, top + 15) << item->text;
  }
  // The window from draw() is 600 wide, so its content ends at 600 minus the padding.
  EXPECT_FLOAT_EQ(button->max.x, 600 - ImGui::GetStyle().WindowPadding.x);
  EXPECT_FLOAT_EQ(second->max.x, button->min.x - ImGui::GetStyle().ItemSpacing.x);
  EXPECT_FLOAT_EQ(left->min.x, ImGui::GetStyle().WindowPadding.x);
  // After the row, the next item starts below the row's full height plus the item spacing.
  EXPECT_FLOAT_EQ(below->min.y, top + 30 + ImGui::GetStyle().ItemSpacing.y);
}

TEST(Widgets, CentringPlacesAnItemMidwayBetweenTheContentEdges) {
  UiHarness h;
  h.draw([] {
    ui::centre_next(ui::text_size("centred").x);
    ui::label("centred");
  });
  const DrawnItem* item = h.probe().find("centred");
  ASSERT_NE(item, nullptr);
  // With equal padding on both sides of the 600-point window, the midpoint is 300.
  EXPECT_NEAR((item->min.x + item->max.x) / 2, 300, 0.5);
}

TEST(Fonts, NamesInOtherScriptsJoinTheAtlasBeforeTheNextFrame) {
  // Real fonts are loaded, so the test depends on the faces installed on the machine.
  UiHarness h(/*real_fonts=*/true);
  ASSERT_TRUE(h.session().fonts.has_faces()) << "the test machine has no fonts";
  ImFont* body = h.session().fonts.font(Family::Proportional, 14);
  // Latin, Greek and Cyrillic are there from the start, and the program's own symbols.
  for (ImWchar c : {u'é', u'ł', u'Ω', u'Ж', u'\u2714', u'\u2699', u'\u26A0'}) {
    EXPECT_NE(body->FindGlyphNoFallback(c), nullptr) << static_cast<int>(c);
  }
  const char* georgian = "\xE1\x83\x93\xE1\x83\x98\xE1\x83\xa0\xE1\x83\x90";  // დირა
  h.draw([&] { ui::label(georgian); });
  // Drawing text that no loaded glyph covers asks for a rebuild instead of drawing it at once.
  EXPECT_TRUE(h.session().fonts.needs_rebuild());
  h.draw([&] { ui::label(georgian); });  // the harness rebuilds between frames, as the host does
  EXPECT_FALSE(h.session().fonts.needs_rebuild());
  // The font is looked up again after the rebuild rather than reusing the earlier pointer.
  body = h.session().fonts.font(Family::Proportional, 14);
  EXPECT_NE(body->FindGlyphNoFallback(0x10D3), nullptr);
  // A glyph no face has is asked for once, not every frame.
  h.draw([&] { ui::label("\xEA\xB0\x80"); });  // a Hangul syllable
  h.draw([&] { ui::label("\xEA\xB0\x80"); });
  // After the second frame no rebuild is pending, so the missing glyph is not asked for again.
  EXPECT_FALSE(h.session().fonts.needs_rebuild());
}

}  // namespace
