// Every screen by keyboard alone: the focus moving through the controls in reading order, keys
// pressing what has it, and the keys the screens take for themselves. Real frames of the frame
// update; the keys arrive as the window system reports them.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/ui_harness.h"
#include "support/temp_dir.h"

namespace {

// The text of the control that has the focus in the last frame; empty when none shows a ring.
std::string focused(const UiHarness& h) {
  for (const DrawnItem& item : h.probe().items) {
    if (item.focused) return item.text;
  }
  return {};
}

// Presses Tab (with Shift when `back`) until the control with this text has the focus, at most
// `limit` times; false when it never got it.
bool tab_to(UiHarness& h, std::string_view text, bool back = false, int limit = 20) {
  for (int i = 0; i < limit; ++i) {
    h.press(NavKey::Tab, back);
    if (focused(h) == text) return true;
  }
  return false;
}

// The texts that take the focus, one Tab after another, until the first comes round again.
std::vector<std::string> tab_order(UiHarness& h, bool back = false) {
  std::vector<std::string> order;
  for (int i = 0; i < 40; ++i) {
    h.press(NavKey::Tab, back);
    const std::string now = focused(h);
    if (!order.empty() && now == order.front()) break;
    order.push_back(now);
  }
  return order;
}

using Stop = KeyboardFocus::Stop;

TEST(Keyboard, ReadingOrderIsRowsTopToBottomThenLeftToRight) {
  struct Case {
    const char* name;
    std::vector<Stop> stops;
    std::vector<ImGuiID> expected;
  };
  const auto stop = [](ImGuiID id, float x, float y, float h = 20) {
    return Stop{id, ImVec2(x, y), ImVec2(x + 50, y + h), "w"};
  };
  const Case cases[] = {
      {"drawn right to left", {stop(1, 300, 0), stop(2, 100, 0), stop(3, 10, 40)}, {2, 1, 3}},
      // Items of one row are centred on it: a taller one starts higher but shares the row.
      {"a taller item in the row", {stop(1, 200, 5, 10), stop(2, 10, 0, 20)}, {2, 1}},
      {"rows below rows", {stop(1, 10, 80), stop(2, 10, 40), stop(3, 10, 0)}, {3, 2, 1}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<Stop> stops = c.stops;
    sort_in_reading_order(stops);
    std::vector<ImGuiID> ids;
    for (const Stop& s : stops)
      ids.push_back(s.id);
    EXPECT_EQ(ids, c.expected) << c.name;
  }
}

TEST(Keyboard, TabGoesThroughTheSettingsInReadingOrderAndShiftTabBack) {
  TempHome home;
  UiHarness h;
  h.app().settings_open = true;
  h.settle();
  EXPECT_EQ(focused(h), "") << "no ring before a key is used";
  // Only the settings window's controls while it is open: the top bar's glyph is under it.
  const std::vector<std::string> expected = {"Add a folder\u2026",
                                             "Sync my career card",
                                             "Contribute anonymous stats",
                                             "Auto-sync when a save changes",
                                             "Start with Windows (in the tray)",
                                             "Closing the window keeps it in the tray",
                                             "Tell me when something needs my attention",
                                             "Open the log folder",
                                             "Done"};
  EXPECT_EQ(tab_order(h), expected);
  // Shift+Tab walks the same way back, around the ends.
  std::vector<std::string> back = tab_order(h, true);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, expected);
}

TEST(Keyboard, SpaceTicksTheFocusedBoxAndEnterPressesTheFocusedButton) {
  TempHome home;
  UiHarness h;
  h.locked_state().config.close_to_tray = false;
  h.app().settings_open = true;
  h.settle();
  ASSERT_TRUE(tab_to(h, "Closing the window keeps it in the tray"));
  h.press(NavKey::Space);
  EXPECT_TRUE(h.locked_state().config.close_to_tray);
  const DrawnItem* box = h.probe().find("Closing the window keeps it in the tray");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->checked);
  h.press(NavKey::Enter);  // a box takes Enter as it takes Space
  EXPECT_FALSE(h.locked_state().config.close_to_tray);

  ASSERT_TRUE(tab_to(h, "Done"));
  h.press(NavKey::Enter);
  EXPECT_FALSE(h.app().settings_open);
}

TEST(Keyboard, TheRingShowsOnceAKeyMovesTheFocusAndGoesWithAMouseClick) {
  TempHome home;
  UiHarness h;
  h.locked_state().config.base_url = "http://127.0.0.1:9";
  h.settle();
  ASSERT_TRUE(tab_to(h, "Sign in with 127.0.0.1:9"));
  const DrawnItem* button = h.probe().find("Sign in with 127.0.0.1:9", ItemKind::Button);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->focused);
  // A click on empty space hides the ring; Space then presses nothing.
  h.click_at(ImVec2(5, 600));
  EXPECT_EQ(focused(h), "");
  h.press(NavKey::Space);
  EXPECT_TRUE(h.sign_in_jobs().empty());
  EXPECT_FALSE(h.locked_state().sign_in.has_value());
}

TEST(Keyboard, TheArrowsMoveAlongARowAndToTheRowBelow) {
  TempHome home;
  UiHarness h;
  h.app().consent_request = consent::EnableAutoSync{};
  h.settle();
  ASSERT_TRUE(tab_to(h, "OK, sync"));
  h.press(NavKey::Right);
  EXPECT_EQ(focused(h), "Not now");
  h.press(NavKey::Right);
  EXPECT_EQ(focused(h), "Privacy policy");
  h.press(NavKey::Right);  // the row's end
  EXPECT_EQ(focused(h), "Privacy policy");
  h.press(NavKey::Left);
  EXPECT_EQ(focused(h), "Not now");
  h.press(NavKey::Up);  // nothing above in this window
  EXPECT_EQ(focused(h), "Not now");

  h.app().consent_request = consent::None{};
  h.app().settings_open = true;
  h.settle();
  ASSERT_TRUE(tab_to(h, "Sync my career card"));
  h.press(NavKey::Down);
  EXPECT_EQ(focused(h), "Contribute anonymous stats");
  h.press(NavKey::Up);
  EXPECT_EQ(focused(h), "Sync my career card");
}

TEST(Keyboard, EnterOnTheSignInScreenStartsTheSignInOrStoresThePastedToken) {
  {
    TempHome home;
    UiHarness h;
    h.settle();
    h.press(NavKey::Enter);
    EXPECT_EQ(h.sign_in_jobs().size(), 1u);
  }
  {
    TempHome home;
    UiHarness h;
    std::vector<std::string> stored;
    h.app().services.store_token = [&stored](const std::string& token) {
      stored.push_back(token);
      return std::optional<std::string>();
    };
    h.app().show_token_input = true;
    h.settle();
    ASSERT_TRUE(h.type_into("token", " tok-1 "));
    h.press(NavKey::Enter);
    h.finish_errands();
    EXPECT_EQ(stored, std::vector<std::string>{"tok-1"});
    EXPECT_TRUE(h.sign_in_jobs().empty());
  }
}

TEST(Keyboard, TheSignInCodeIsCopiedWithCtrlCWhileItHasTheFocus) {
  TempHome home;
  UiHarness h;
  h.locked_state().sign_in = PendingSignIn{"WXYZ-1234", "https://kestrow.app/device", false};
  h.settle();
  ImGui::SetClipboardText("");
  h.press(NavKey::Copy);  // not focused: nothing copied
  EXPECT_STREQ(ImGui::GetClipboardText(), "");
  ASSERT_TRUE(tab_to(h, "WXYZ-1234"));
  h.press(NavKey::Copy);
  EXPECT_STREQ(ImGui::GetClipboardText(), "WXYZ-1234");
}

TEST(Keyboard, EnterAcceptsTheConsentQuestionAndEscapeDeclinesIt) {
  struct Case {
    NavKey key;
    bool auto_sync;
  };
  for (const Case c : {Case{NavKey::Enter, true}, Case{NavKey::Escape, false}}) {
    TempHome home;
    UiHarness h;
    h.app().settings_open = true;
    h.settle();
    // Auto-sync asked for by keyboard before consent: the question comes up over the settings.
    ASSERT_TRUE(tab_to(h, "Auto-sync when a save changes"));
    h.press(NavKey::Space);
    ASSERT_TRUE(std::holds_alternative<consent::EnableAutoSync>(h.app().consent_request));
    h.press(c.key);
    EXPECT_TRUE(std::holds_alternative<consent::None>(h.app().consent_request));
    EXPECT_EQ(h.locked_state().config.auto_sync, c.auto_sync);
    EXPECT_TRUE(h.app().settings_open) << "the settings stay under the answered question";
  }
}

}  // namespace
