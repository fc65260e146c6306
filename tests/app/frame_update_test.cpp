// Real frames of the frame update, read through the probe.

#include <gtest/gtest.h>

#include <variant>

#include <imgui_internal.h>

#include "app/ui_harness.h"
#include "support/fake_tray.h"
#include "support/temp_dir.h"

namespace {

// Gathers the text of each item the probe recorded for the named window, in the order in_window
// yields them.
std::vector<std::string> texts_in(const Probe& probe, std::string_view window) {
  std::vector<std::string> texts;
  for (const DrawnItem& item : probe.in_window(window))
    texts.push_back(item.text);
  return texts;
}

// A window counts as shown when the last frame recorded at least one item in it.
bool settings_shown(const UiHarness& h) {
  return !h.probe().in_window("settings").empty();
}
bool consent_shown(const UiHarness& h) {
  return !h.probe().in_window("consent").empty();
}

TEST(TopBar, SignedOutShowsOnlyTheLockupAndTheSettingsGlyph) {
  TempHome home;
  UiHarness h;
  h.settle();
  // Signed out, the top window holds exactly these three items in this order, so any extra text,
  // such as an account link, fails the comparison.
  EXPECT_EQ(texts_in(h.probe(), "top"), (std::vector<std::string>{"logo", "wordmark", "\u2699"}));
  const DrawnItem* gear = h.probe().find("\u2699", ItemKind::Button);
  ASSERT_NE(gear, nullptr);
  EXPECT_EQ(gear->colour, colours().text);
  // The glyph sits at the right edge of the bar, the lockup at the left.
  EXPECT_GT(gear->min.x, 900);
  EXPECT_LT(h.probe().find("logo")->min.x, 20);
}

TEST(TopBar, IsAsHighAsItsMarginsAndItsRow) {
  TempHome home;
  UiHarness h;
  h.settle();
  const ImGuiWindow* bar = ImGui::FindWindowByName("top");
  ASSERT_NE(bar, nullptr);
  // The row is as high as its tallest item, the settings glyph's button.
  const DrawnItem* gear = h.probe().find("\u2699");
  const DrawnItem* logo = h.probe().find("logo");
  ASSERT_TRUE(gear && logo);
  // The bar is an 8-point top margin, the row and 10 points below it. The row takes the glyph
  // button's height but never less than 26, and the lockup is centred in it as a 26-point item.
  // With a 30-point button, for example, the bar is 48 high and the lockup starts at 8 + 2 = 10.
  const float row = std::max(26.f, gear->max.y - gear->min.y);
  EXPECT_FLOAT_EQ(bar->Size.y, 8 + row + 10);
  EXPECT_FLOAT_EQ(gear->min.y, 8);
  EXPECT_FLOAT_EQ(logo->min.y, 8 + (row - 26) / 2);
}

TEST(TopBar, AnUnverifiedEmailIsWarnedLeftOfTheAccountLink) {
  TempHome home;
  UiHarness h;
  h.locked_state().account = nlohmann::json{{"username", "mara"},
                                            {"profile_url", "https://example.test/u/mara"},
                                            {"email_verified", false}};
  h.settle();
  const DrawnItem* gear = h.probe().find("\u2699");
  const DrawnItem* link = h.probe().find("@mara", ItemKind::Hyperlink);
  const DrawnItem* warning = h.probe().find("Verify your email to sync");
  ASSERT_TRUE(gear && link && warning);
  EXPECT_EQ(link->link, "https://example.test/u/mara");
  EXPECT_EQ(warning->colour, colours().warn_amber);
  EXPECT_EQ(link->colour, colours().link);
  // Right to left: glyph, link, warning, without overlapping.
  EXPECT_LE(link->max.x, gear->min.x);
  EXPECT_LE(warning->max.x, link->min.x);
  // All three on one row with the lockup.
  const float row_centre = (gear->min.y + gear->max.y) / 2;
  EXPECT_NEAR((link->min.y + link->max.y) / 2, row_centre, 1.5);
  EXPECT_NEAR((warning->min.y + warning->max.y) / 2, row_centre, 1.5);

  // The click is checked through opened_urls, which must hold the profile URL once and nothing
  // else.
  ASSERT_TRUE(h.click("@mara"));
  EXPECT_EQ(h.ui().opened_urls(), std::vector<std::string>{"https://example.test/u/mara"});
}

// True, a missing member, the string "false", the number 0 and null all leave the warning off, so
// only the JSON boolean false turns it on. Each case gets a fresh harness.
TEST(TopBar, OnlyTheBooleanFalseCountsAsUnverified) {
  TempHome home;
  const nlohmann::json cases[] = {
      {{"username", "a"}, {"email_verified", true}},    {{"username", "a"}},
      {{"username", "a"}, {"email_verified", "false"}}, {{"username", "a"}, {"email_verified", 0}},
      {{"username", "a"}, {"email_verified", nullptr}},
  };
  for (const auto& account : cases) {
    UiHarness h;
    h.locked_state().account = account;
    h.settle();
    EXPECT_TRUE(h.probe().contains("@a")) << account;
    EXPECT_FALSE(h.probe().contains("Verify your email to sync")) << account;
  }
}

TEST(TopBar, MissingOrMistypedAccountMembersGiveEmptyTexts) {
  TempHome home;
  UiHarness h;
  // A numeric username and a boolean profile_url still let the frame draw the link, as a bare "@"
  // with an empty target.
  h.locked_state().account = nlohmann::json{{"username", 7}, {"profile_url", false}};
  h.settle();
  const DrawnItem* link = h.probe().find("@", ItemKind::Hyperlink);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->link, "");
}

TEST(FrameUpdate, TheSettingsGlyphTogglesTheSettingsWindow) {
  TempHome home;
  UiHarness h;
  h.settle();
  EXPECT_FALSE(settings_shown(h));
  ASSERT_TRUE(h.click("\u2699"));
  // The click sets settings_open at once, but the window is only drawn on the next frame, so the
  // probe is read after h.frame().
  EXPECT_TRUE(h.app().settings_open);
  h.frame();
  EXPECT_TRUE(settings_shown(h));
  EXPECT_TRUE(h.probe().find("Settings") != nullptr);
  // The glyph lies under the backdrop now; a click there closes the window again.
  const DrawnItem* gear = h.probe().find("\u2699");
  ASSERT_NE(gear, nullptr);
  // The glyph is covered now, so the test clicks at its centre by position rather than finding it
  // by its text.
  h.click_at(ImVec2((gear->min.x + gear->max.x) / 2, (gear->min.y + gear->max.y) / 2));
  EXPECT_FALSE(h.app().settings_open);
  h.frame();
  EXPECT_FALSE(settings_shown(h));
}

TEST(FrameUpdate, AClickInsideTheSettingsWindowKeepsItOpen) {
  TempHome home;
  UiHarness h;
  h.app().settings_open = true;
  h.settle();
  const DrawnItem* title = h.probe().find("Settings");
  ASSERT_NE(title, nullptr);
  // A click on the title, inside the window, leaves settings_open set, unlike the click beside it
  // in the test above.
  h.click_at(ImVec2((title->min.x + title->max.x) / 2, (title->min.y + title->max.y) / 2));
  EXPECT_TRUE(h.app().settings_open);
}

TEST(FrameUpdate, EscapeClosesTheTopmostWindowOnly) {
  TempHome home;
  UiHarness h;
  h.app().settings_open = true;
  h.settle();
  h.press(NavKey::Escape);
  EXPECT_FALSE(h.app().settings_open);

  // A click on the consent question's backdrop does not close it.
  h.app().settings_open = true;
  h.app().consent_request = consent::EnableAutoSync{};
  h.settle();
  EXPECT_TRUE(settings_shown(h));
  EXPECT_TRUE(consent_shown(h));
  // The click at (5, 600) must leave both the consent request and the settings in place.
  h.click_at(ImVec2(5, 600));
  EXPECT_TRUE(std::holds_alternative<consent::EnableAutoSync>(h.app().consent_request));
  EXPECT_TRUE(h.app().settings_open);

  // Escape answers it "Not now" and leaves the settings under it open; a second one closes them.
  h.press(NavKey::Escape);
  EXPECT_TRUE(std::holds_alternative<consent::None>(h.app().consent_request));
  EXPECT_FALSE(h.locked_state().config.auto_sync);
  EXPECT_TRUE(h.app().settings_open);
  h.press(NavKey::Escape);
  EXPECT_FALSE(h.app().settings_open);
}

// FrameInput{true} carries a close request. The frames before and after must report None, so only
// the frame that carried the request answers it. It answers Hide only when close_to_tray is set
// and a tray exists.
TEST(FrameUpdate, ACloseRequestHidesToTheTrayOnlyWithATrayAndTheSetting) {
  TempHome home;
  struct Case {
    bool close_to_tray;
    bool tray;
    WindowRequest expected;
  };
  const Case cases[] = {
      {true, true, WindowRequest::Hide},
      {true, false, WindowRequest::Close},
      {false, true, WindowRequest::Close},
      {false, false, WindowRequest::Close},
  };
  for (const Case& c : cases) {
    UiHarness h;
    h.locked_state().config.close_to_tray = c.close_to_tray;
    if (c.tray) h.app().tray = std::make_unique<FakeTray>();
    EXPECT_EQ(h.frame().window, WindowRequest::None);
    EXPECT_EQ(h.frame(FrameInput{true}).window, c.expected) << c.close_to_tray << " " << c.tray;
    EXPECT_EQ(h.frame().window, WindowRequest::None);
  }
}

// wake_ups counts only since its last read, since it falls back to 0 after reading 1. So three
// frames with one account wake the scan job once, signing out wakes it not at all, and a new
// arrival wakes it again.
TEST(FrameUpdate, TheAccountArrivingWakesTheScanJobOncePerArrival) {
  TempHome home;
  UiHarness h;
  h.frame();
  h.frame();
  EXPECT_EQ(h.wake_ups(), 0);

  h.locked_state().account = nlohmann::json{{"username", "mara"}};
  h.frame();
  h.frame();
  h.frame();
  EXPECT_EQ(h.wake_ups(), 1);

  h.locked_state().account.reset();  // signed out
  h.frame();
  h.frame();
  EXPECT_EQ(h.wake_ups(), 0);

  h.locked_state().account = nlohmann::json{{"username", "mara"}};
  h.frame();
  h.frame();
  EXPECT_EQ(h.wake_ups(), 1);
}

TEST(FrameUpdate, TheCentralPanelShowsSignInOrHomeByTheAccount) {
  TempHome home;
  UiHarness h;
  const auto central_has = [&](std::string_view text) {
    for (const DrawnItem& item : h.probe().in_window("central")) {
      if (item.text == text) return true;
    }
    return false;
  };
  h.settle();
  EXPECT_TRUE(central_has("Your Football Manager career, live."));
  EXPECT_FALSE(central_has("Auto-sync off"));
  // An empty object already counts as signed in, so the central panel switches to home without any
  // account members.
  h.locked_state().account = nlohmann::json::object();
  h.settle();
  EXPECT_FALSE(central_has("Your Football Manager career, live."));
  EXPECT_TRUE(central_has("Auto-sync off"));
}

TEST(FrameUpdate, TheUpdateBannerAppearsBetweenTheBarAndTheCentralPanel) {
  TempHome home;
  UiHarness h;
  h.settle();
  EXPECT_TRUE(h.probe().in_window("update").empty());
  // With an update listed in the Idle stage, the banner must draw in its own update window, below
  // the bar and above the central panel's text.
  h.locked_state().update =
      UpdateInfo{"2.0.0", "https://example.test/download", std::nullopt, update_stage::Idle{}};
  h.settle();
  const DrawnItem* banner = h.probe().find("Kestrow 2.0.0 is available");
  const DrawnItem* central = h.probe().find("Your Football Manager career, live.");
  const DrawnItem* gear = h.probe().find("\u2699");
  ASSERT_TRUE(banner && central && gear);
  EXPECT_EQ(banner->window, "update");
  EXPECT_GT(banner->min.y, gear->max.y);
  EXPECT_GT(central->min.y, banner->max.y);
}

}  // namespace

namespace {

// FrameInput{false, true} is a hidden frame. The probe stays empty, yet the account's arrival
// still wakes the scan job once, and a close request with a tray gives Hide. A later hidden frame
// wakes nothing more.
TEST(FrameUpdate, AHiddenFrameDrawsNothingButKeepsItsStateLogic) {
  TempHome home;
  UiHarness h;
  h.app().tray = std::make_unique<FakeTray>();
  h.locked_state().account = nlohmann::json{{"username", "mara"}};
  EXPECT_EQ(h.frame(FrameInput{false, true}).window, WindowRequest::None);
  EXPECT_TRUE(h.probe().items.empty());
  EXPECT_EQ(h.wake_ups(), 1);
  EXPECT_EQ(h.frame(FrameInput{true, true}).window, WindowRequest::Hide);
  h.frame(FrameInput{false, true});
  EXPECT_EQ(h.wake_ups(), 0);
}

}  // namespace
