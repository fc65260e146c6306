// The settings window and what its switches do, in real frames of the frame update.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <variant>

#include "api/base_url.h"
#include "api/token_store.h"
#include "app/palette.h"
#include "app/ui_harness.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using std::filesystem::path;

// The settings window open over a signed-in program, the folder picker and the startup entry in
// the test's hands.
struct Settings {
  // Members are built in the order they are declared, so the temporary home exists before the
  // harness is made and is destroyed only after it.
  TempHome home;
  UiHarness h;
  // The picker takes its answers from the front of this list. An empty list answers nothing, as a
  // cancelled dialog would.
  std::vector<std::optional<path>> picks;  // what the picker answers, one per use
  // Counts every use of the picker, including the ones answered with nothing.
  int picker_shown = 0;
  std::vector<bool> startup_changes;           // what the startup entry was asked to become
  // Returned as it stands from each call to change the startup entry. Nothing means the change
  // worked; text is the reason it failed.
  std::optional<std::string> startup_failure;  // its answer
  std::vector<path> opened_folders;            // what the file manager was asked to show

  // The three service lambdas capture `this`, so a Settings has to stay where it was built. A copy
  // would keep calling back into the original's lists.
  Settings() {
    h.app().services.pick_folder = [this](platform::FolderPickerAbandon&) -> std::optional<path> {
      ++picker_shown;
      if (picks.empty()) return std::nullopt;
      auto pick = picks.front();
      // Erasing the front entry makes each use of the picker take the next answer in turn.
      picks.erase(picks.begin());
      return pick;
    };
    h.app().services.set_start_with_system = [this](bool enable) {
      startup_changes.push_back(enable);
      return startup_failure;
    };
    h.app().services.open_folder = [this](const path& folder) {
      opened_folders.push_back(folder);
      // Returning true reports every folder as opened, so the file manager never fails here.
      return true;
    };
    AppState& state = h.locked_state();
    // An account with a username is what makes the program count as signed in, which brings the
    // account section into the window.
    state.account = json{{"username", "mara"}};
    h.app().settings_open = true;
    h.settle();
    // The result is thrown away on purpose. Reading the count starts it again, which is why the
    // tests below expect exactly 0 or 1 wake-ups after each single change.
    h.wake_ups();
  }

  // Walks the settings window's items in the order they were drawn and keeps the texts of one
  // kind.
  std::vector<std::string> texts(ItemKind kind) {
    std::vector<std::string> found;
    for (const auto& item : h.probe().in_window("settings")) {
      if (item.kind == kind) found.push_back(item.text);
    }
    return found;
  }
  // The labels between the folders heading and the row of folder buttons.
  std::vector<std::string> folder_lines() {
    std::vector<std::string> lines;
    bool in_section = false;
    for (const auto& item : h.probe().in_window("settings")) {
      if (item.text == "SAVES FOLDERS") {
        in_section = true;
      } else if (in_section && item.kind != ItemKind::Label) {
        break;
      } else if (in_section) {
        lines.push_back(item.text);
      }
    }
    return lines;
  }
  bool checked(const std::string& box) {
    const DrawnItem* item = h.probe().find(box, ItemKind::Checkbox);
    // A missing box is recorded as a failure but still answers false, so the test goes on to its
    // other checks.
    EXPECT_NE(item, nullptr) << box;
    return item != nullptr && item->checked;
  }
  path config_file() const { return home.config_home() / "Kestrow" / "config.json"; }
};

TEST(SettingsScreen, TheSectionsAndTheirControlsInOrder) {
  Settings s;
  std::vector<std::string> headings;
  for (const auto& item : s.h.probe().in_window("settings")) {
    // A heading is a label with no lowercase ASCII letter, so "SAVES FOLDERS" counts and
    // "Connected as @mara" does not.
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    if (item.kind == ItemKind::Label && std::none_of(item.text.begin(), item.text.end(), lower))
      headings.push_back(item.text);
  }
  EXPECT_EQ(headings,
            (std::vector<std::string>{"SAVES FOLDERS", "WHAT TO SYNC", "APP", "ACCOUNT"}));
  EXPECT_EQ(
      s.texts(ItemKind::Checkbox),
      (std::vector<std::string>{"Sync my career card", "Contribute anonymous stats",
                                "Auto-sync when a save changes", "Start with Windows (in the tray)",
                                "Closing the window keeps it in the tray",
                                "Tell me when something needs my attention"}));
  EXPECT_EQ(s.texts(ItemKind::Button),
            (std::vector<std::string>{"Add a folder…", "Disconnect", "Done"}));
  const DrawnItem* title = s.h.probe().find("Settings");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->root, "settings");

  // The window is 480 points wide inside its margins, with "Done" against the right edge.
  const DrawnItem* done = s.h.probe().find("Done", ItemKind::Button);
  ASSERT_NE(done, nullptr);
  // The distance from the title's left edge to the button's right edge must be within 1 point of
  // 480, which shows that "Done" sits against the right margin.
  EXPECT_NEAR(done->max.x - title->min.x, 480, 1);
}

TEST(SettingsScreen, TheLogFolderLinkOpensTheDataFolderInTheFileManager) {
  Settings s;
  EXPECT_EQ(s.texts(ItemKind::Hyperlink), std::vector<std::string>{"Open the log folder"});
  const DrawnItem* link = s.h.probe().find("Open the log folder", ItemKind::Hyperlink);
  ASSERT_NE(link, nullptr);
  const DrawnItem* last_switch =
      s.h.probe().find("Tell me when something needs my attention", ItemKind::Checkbox);
  ASSERT_NE(last_switch, nullptr);
  EXPECT_GT(link->min.y, last_switch->min.y) << "the link belongs under the program's switches";
  EXPECT_EQ(link->colour, colours().weak_text);
  EXPECT_TRUE(s.opened_folders.empty());

  ASSERT_TRUE(s.h.click("Open the log folder"));
  s.h.finish_errands();
  // The log folder is the same Kestrow folder under the config home that holds config.json.
  EXPECT_EQ(s.opened_folders, std::vector<path>{s.home.config_home() / "Kestrow"});
  EXPECT_TRUE(s.h.ui().opened_urls().empty()) << "a folder is not a web address";
}

TEST(SettingsScreen, TheFoldersSectionListsEachFolderOnceAndOffersTheFittingButtons) {
  struct Case {
    const char* name;
    std::vector<path> discovered;
    std::optional<path> mine;
    std::vector<std::string> lines;
    std::vector<std::string> buttons;
  };
  // The case "mine is also discovered" lists /b/games once, even though it is both discovered and
  // chosen. Once a folder of the user's own is set, "Add a folder…" gives way to "Change my
  // folder…" and "Remove".
  const Case cases[] = {
      {"nothing", {}, {}, {"No Football Manager folder found"}, {"Add a folder…"}},
      {"discovered only",
       {"/home/m/Documents/Sports Interactive/Football Manager 26/games",
        "/home/m/Documents/Sports Interactive/Football Manager 2024/games"},
       {},
       {"/home/m/Documents/Sports Interactive/Football Manager 26/games",
        "/home/m/Documents/Sports Interactive/Football Manager 2024/games"},
       {"Add a folder…"}},
      {"mine is also discovered",
       {"/a/games", "/b/games"},
       path("/b/games"),
       {"/a/games", "/b/games"},
       {"Change my folder…", "Remove"}},
      {"mine beside discovered",
       {"/a/games"},
       path("/mine"),
       {"/a/games", "/mine"},
       {"Change my folder…", "Remove"}},
      {"mine alone",
       {},
       path("/mine"),
       {"No Football Manager folder found", "/mine"},
       {"Change my folder…", "Remove"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    s.h.locked_state().folders = c.discovered;
    s.h.locked_state().config.games_dir = c.mine;
    s.h.settle();
    EXPECT_EQ(s.folder_lines(), c.lines);
    auto buttons = s.texts(ItemKind::Button);
    // Only as many buttons as the case names are compared, which leaves out the "Disconnect" and
    // "Done" that follow. For "nothing", {"Add a folder…", "Disconnect", "Done"} is cut down to
    // its first entry.
    buttons.resize(std::min(buttons.size(), c.buttons.size()));
    EXPECT_EQ(buttons, c.buttons);
  }
}

TEST(SettingsScreen, ALongFolderWrapsWithinTheWindow) {
  Settings s;
  const std::string long_path = "/home/someone/" + std::string(40, 'x') + "/" +
                                std::string(40, 'y') +
                                "/Sports Interactive/Football Manager 26/games";
  s.h.locked_state().folders = {long_path};
  s.h.settle();
  const DrawnItem* line = s.h.probe().find(long_path);
  const DrawnItem* title = s.h.probe().find("Settings");
  ASSERT_TRUE(line && title);
  // This is 480 with 1 point allowed for rounding. A line that is not wrapped would run far past
  // it.
  EXPECT_LE(line->max.x - title->min.x, 481);
  // A height above one and a half font lines shows that the path broke onto a second line.
  EXPECT_GT(line->max.y - line->min.y, 1.5f * ImGui::GetFontSize());
}

TEST(SettingsScreen, PickingAFolderSetsItSavesAndWakesTheScanWhileCancellingChangesNothing) {
  Settings s;
  // Cancelled (or failed): nothing happens.
  s.picks = {std::nullopt};
  ASSERT_TRUE(s.h.click("Add a folder…"));
  s.h.finish_errands();
  EXPECT_EQ(s.picker_shown, 1);
  EXPECT_FALSE(s.h.locked_state().config.games_dir);
  // A cancelled pick writes no config file at all.
  EXPECT_FALSE(std::filesystem::exists(s.config_file()));
  EXPECT_EQ(s.h.wake_ups(), 0);

  s.picks = {path("/picked/games")};
  ASSERT_TRUE(s.h.click("Add a folder…"));
  s.h.finish_errands();
  EXPECT_EQ(s.h.locked_state().config.games_dir, path("/picked/games"));
  EXPECT_EQ(s.h.wake_ups(), 1);
  EXPECT_EQ(Config::load().games_dir, path("/picked/games"));
  s.h.settle();
  EXPECT_EQ(s.folder_lines(),
            (std::vector<std::string>{"No Football Manager folder found", "/picked/games"}));

  s.picks = {path("/other")};
  ASSERT_TRUE(s.h.click("Change my folder…"));
  s.h.finish_errands();
  EXPECT_EQ(Config::load().games_dir, path("/other"));
  EXPECT_EQ(s.h.wake_ups(), 1);
  s.h.settle();

  ASSERT_TRUE(s.h.click("Remove"));
  // Remove clears the folder in the frame of the click. Saving it to disk waits for the errands
  // that run next.
  EXPECT_FALSE(s.h.locked_state().config.games_dir);
  s.h.finish_errands();
  EXPECT_FALSE(Config::load().games_dir);
  EXPECT_EQ(s.h.wake_ups(), 1);
  s.h.settle();
  EXPECT_TRUE(s.h.probe().contains("Add a folder…"));
  EXPECT_FALSE(s.h.probe().contains("Remove"));
}

TEST(SettingsScreen, TheWindowKeepsDrawingWhileThePickerIsOpenAndOffersNoSecondOne) {
  Settings s;
  std::promise<std::optional<path>> answer;
  // Closes the dialog if the test ends early, so that the errands' thread can finish.
  struct CloseAtEnd {
    std::promise<std::optional<path>>& answer;
    bool closed = false;
    ~CloseAtEnd() {
      if (!closed) answer.set_value(std::nullopt);
    }
  } dialog{answer};
  s.h.app().services.pick_folder =
      [open = answer.get_future().share()](platform::FolderPickerAbandon&) { return open.get(); };

  ASSERT_TRUE(s.h.click("Add a folder…"));
  // The dialog is open: the jobs can still publish under the lock, and frames go on.
  s.h.locked_state().sync_message = "Last synced: Career";
  s.h.settle();
  const DrawnItem* button = s.h.probe().find("Add a folder…");
  ASSERT_NE(button, nullptr);
  // The button stays disabled as long as the first picker is open, so a second picker cannot be
  // opened.
  EXPECT_FALSE(button->enabled);
  EXPECT_FALSE(s.h.locked_state().config.games_dir);

  answer.set_value(path("/picked/later"));
  // Marked closed so the destructor does not set the promise a second time, which would throw
  // std::future_error.
  dialog.closed = true;
  s.h.finish_errands();
  EXPECT_EQ(s.h.locked_state().config.games_dir, path("/picked/later"));
  EXPECT_EQ(Config::load().games_dir, path("/picked/later"));
  button = s.h.probe().find("Change my folder…");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->enabled);
}

TEST(SettingsScreen, AutoSyncAsksForConsentOnlyWhenTurnedOnBeforeIt) {
  struct Case {
    const char* name;
    bool consent_shown, was_on;
    bool now_on, asks, saved;
  };
  // For example, in "on before consent" the consent was never shown and auto-sync was off. The
  // click leaves it off and raises the question instead, so no file is written and there is no
  // wake-up.
  const Case cases[] = {
      {"on after consent", true, false, true, false, true},
      {"on before consent", false, false, false, true, false},
      {"off before consent", false, true, false, false, true},
      {"off after consent", true, true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    s.h.locked_state().config.consent_shown = c.consent_shown;
    s.h.locked_state().config.auto_sync = c.was_on;
    s.h.settle();
    ASSERT_TRUE(s.h.click("Auto-sync when a save changes"));
    s.h.settle();
    // Flushing the writer makes anything handed to it reach the disk before the file is checked.
    s.h.app().config_writer.flush();
    EXPECT_EQ(s.h.locked_state().config.auto_sync, c.now_on);
    EXPECT_EQ(s.checked("Auto-sync when a save changes"), c.now_on);
    EXPECT_EQ(std::holds_alternative<consent::EnableAutoSync>(s.h.app().consent_request), c.asks);
    EXPECT_EQ(s.h.probe().contains("Before your first sync"), c.asks);
    EXPECT_EQ(std::filesystem::exists(s.config_file()), c.saved);
    if (c.saved) {
      EXPECT_EQ(Config::load().auto_sync, c.now_on);
    }
    EXPECT_EQ(s.h.wake_ups(), c.saved ? 1 : 0);
  }
}

TEST(SettingsScreen, TheStoreChoicesAndTheTraySwitchesAreSavedAsTheyChange) {
  struct Case {
    const char* box;
    // A pointer to a member picks each case's Config field, so a single loop can read and compare
    // it with `.*`.
    bool Config::*field;
  };
  const Case cases[] = {
      {"Sync my career card", &Config::sync_personal},
      {"Contribute anonymous stats", &Config::contribute_anonymous},
      {"Closing the window keeps it in the tray", &Config::close_to_tray},
      {"Tell me when something needs my attention", &Config::notify_problems},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    Settings s;
    const bool before = s.h.locked_state().config.*c.field;
    ASSERT_TRUE(s.h.click(c.box));
    EXPECT_EQ(s.h.locked_state().config.*c.field, !before);
    s.h.app().config_writer.flush();
    EXPECT_EQ(Config::load().*c.field, !before);
    // A frame without a change writes nothing.
    std::filesystem::remove(s.config_file());
    s.h.settle();
    s.h.app().config_writer.flush();
    EXPECT_FALSE(std::filesystem::exists(s.config_file()));
    EXPECT_EQ(s.checked(c.box), !before);
  }
}

TEST(SettingsScreen, ThreeSwitchesExplainThemselvesOnHover) {
  // The host is derived from the default base URL in the same way the career-card tooltip builds
  // it.
  const std::string host = host_of_url(default_config().base_url);
  const std::pair<std::string, std::string> cases[] = {
      {"Sync my career card", "Club, date, trophies, stats \u2192 your profile on " + host +
                                  ". Never your manager's name or birth date."},
      {"Contribute anonymous stats",
       "Counts, versions, clubs and nations for community stats. Nothing that identifies you."},
      {"Closing the window keeps it in the tray",
       "Auto-sync keeps working in the background. Quit from the tray icon."},
  };
  for (const auto& [box, hover_text] : cases) {
    SCOPED_TRACE(box);
    Settings s;
    EXPECT_TRUE(s.h.probe().all_of(ItemKind::Tooltip).empty());
    const DrawnItem* item = s.h.probe().find(box, ItemKind::Checkbox);
    ASSERT_NE(item, nullptr);
    // The pointer rests at the centre of the box, and one more frame is drawn so the tooltip can
    // appear.
    s.h.hover(ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2));
    s.h.frame();
    std::vector<std::string> shown;
    for (const DrawnItem* tip : s.h.probe().all_of(ItemKind::Tooltip))
      shown.push_back(tip->text);
    EXPECT_EQ(shown, std::vector<std::string>{hover_text});
  }
}

TEST(SettingsScreen, StartWithTheSystemChangesTheEntryAndShowsWhyWhenItFails) {
  Settings s;
  s.startup_failure = "the entry could not be written";
  ASSERT_TRUE(s.h.click("Start with Windows (in the tray)"));
  s.h.finish_errands();
  EXPECT_EQ(s.startup_changes, std::vector<bool>{true});
  // When the system refuses, the switch stays off, nothing is saved, and the reason becomes the
  // status message.
  EXPECT_FALSE(s.h.locked_state().config.start_with_windows);
  EXPECT_FALSE(s.checked("Start with Windows (in the tray)"));
  EXPECT_FALSE(std::filesystem::exists(s.config_file()));
  EXPECT_EQ(s.h.locked_state().sync_message,
            "Couldn't change startup: the entry could not be written");
  // The home screen's status line shows it once the window is closed.
  ASSERT_TRUE(s.h.click("Done"));
  s.h.settle();
  EXPECT_FALSE(s.h.app().settings_open);
  EXPECT_TRUE(s.h.probe().contains("Couldn't change startup: the entry could not be written"));

  s.startup_failure.reset();
  s.h.app().settings_open = true;
  s.h.settle();
  ASSERT_TRUE(s.h.click("Start with Windows (in the tray)"));
  s.h.finish_errands();
  EXPECT_TRUE(s.checked("Start with Windows (in the tray)"));
  EXPECT_TRUE(Config::load().start_with_windows);
  ASSERT_TRUE(s.h.click("Start with Windows (in the tray)"));
  s.h.finish_errands();
  // The list keeps every request made through the test: the failed turn-on, then the turn-on that
  // worked, then the turn-off.
  EXPECT_EQ(s.startup_changes, (std::vector<bool>{true, true, false}));
  EXPECT_FALSE(s.checked("Start with Windows (in the tray)"));
  EXPECT_FALSE(Config::load().start_with_windows);
}

TEST(SettingsScreen, TheAccountRowNamesTheUserAndIsLeftOutWhenSignedOut) {
  struct Case {
    json account;
    std::string text;
  };
  // A username that is not a string, or that is missing, leaves the text after "@" empty, and the
  // row is drawn anyway.
  const Case cases[] = {
      {json{{"username", "mara"}}, "Connected as @mara"},
      {json{{"username", 7}}, "Connected as @"},
      {json::object(), "Connected as @"},
  };
  for (const auto& c : cases) {
    Settings s;
    s.h.locked_state().account = c.account;
    s.h.settle();
    const DrawnItem* label = s.h.probe().find(c.text);
    ASSERT_NE(label, nullptr) << c.text;
    // The Disconnect button has to sit in the same row as the label it goes with.
    EXPECT_NE(s.h.probe().find_in_row("Disconnect", *label), nullptr);
  }
  Settings s;
  s.h.locked_state().account.reset();
  s.h.settle();
  EXPECT_FALSE(s.h.probe().contains("ACCOUNT"));
  EXPECT_FALSE(s.h.probe().contains("Disconnect"));
}

TEST(KeyringSettingsScreen, DisconnectForgetsTheTokenAndReturnsToSignInWithoutAnError) {
  Settings s;
  // The token store answers with an error only when it fails, so an empty answer means the token
  // was stored.
  ASSERT_FALSE(store_token("tok-settings"));
  s.h.locked_state().token = "tok-settings";
  s.h.locked_state().error = "an old error";
  s.h.settle();
  // Drains the jobs already queued, so the only job received afterwards is the one Disconnect
  // sends.
  while (s.h.jobs().try_receive()) {
  }
  ASSERT_TRUE(s.h.click("Disconnect"));
  s.h.app().errands.wait_until_idle();
  EXPECT_FALSE(load_token());
  EXPECT_FALSE(s.h.locked_state().token);
  EXPECT_FALSE(s.h.locked_state().account);
  EXPECT_FALSE(s.h.locked_state().error);
  EXPECT_FALSE(s.h.app().settings_open);
  const auto job = s.h.jobs().try_receive();
  ASSERT_TRUE(job);
  // Disconnect sends a Configure job with the default base URL and no token.
  EXPECT_EQ(*job, Job(job::Configure{default_config().base_url, std::nullopt}));
  s.h.settle();
  EXPECT_FALSE(s.h.probe().contains("Settings"));
  EXPECT_FALSE(s.h.probe().contains("an old error"));
  EXPECT_TRUE(s.h.probe().contains("Sign in with " + host_of_url(default_config().base_url)));
}

TEST(KeyringSettingsScreen, DisconnectTakesDownAFolderDialogLeftOpen) {
  using namespace std::chrono_literals;
  Settings s;
  ASSERT_FALSE(store_token("tok-settings"));
  s.h.locked_state().token = "tok-settings";
  // The dialog waits for a user who never comes, until the program abandons it.
  std::promise<void> shown;
  // The picker registers a callback through `dialog_shows` that ends its wait, blocks until that
  // happens, and then reports `dialog_ended`.
  s.h.app().services.pick_folder = [&shown](platform::FolderPickerAbandon& abandon) {
    auto gone = std::make_shared<std::promise<void>>();
    auto ended = gone->get_future();
    abandon.dialog_shows([gone] { gone->set_value(); });
    shown.set_value();
    ended.wait_for(kSafetyLimit);
    abandon.dialog_ended();
    return std::optional<path>();
  };
  ASSERT_TRUE(s.h.click("Add a folder…"));
  ASSERT_EQ(shown.get_future().wait_for(kSafetyLimit), std::future_status::ready);
  ASSERT_TRUE(s.h.click("Disconnect"));
  // The token's removal does not wait behind the dialog.
  EXPECT_TRUE(s.h.app().errands.wait_until_idle_for(10s));
  EXPECT_FALSE(load_token());
  EXPECT_FALSE(s.h.locked_state().token);
}

}  // namespace
