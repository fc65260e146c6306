// The home screen and its career rows, in real frames of the frame update.

#include <gtest/gtest.h>

#include <variant>

#include "app/ui_harness.h"
#include "config/cache.h"
#include "state/careers.h"
#include "support/listed_saves.h"
#include "support/temp_dir.h"
#include "tray/tray_status.h"

namespace {

using nlohmann::json;

json career_summary(std::uint64_t save_id, const std::string& club) {
  return json{{"save_id", save_id},
              {"date_created", "2024-11-02"},
              {"created_on_build", 2400},
              {"ingame_date", "2026-03-05"},
              {"game_time_seconds", 5400},
              {"humans", {{{"club", club}}}},
              {"club_colors", {{"primary", "#C8102E"}}},
              {"version", "24.3.1+abc"}};
}

// A signed-in program with consent given and both store choices on, and saves arranged by hand.
struct Home : SignedInHarness {
  Home() {
    Config& config = h.locked_state().config;
    config.consent_shown = true;
    config.sync_personal = true;
    config.contribute_anonymous = false;
  }

  // A save modified `age` seconds before the clock's now; with a summary it is summarized as it
  // is now.
  SaveFile add_save(const std::string& name, std::uint64_t age, std::optional<json> summary = {},
                    std::uint64_t size = 5 << 20) {
    return list_save(h.locked_state(),
                     SaveFile("/games/" + name + ".fm", name, size, h.clock().wall_seconds() - age),
                     summary);
  }
  FileEntry& entry(const SaveFile& save) {
    return h.locked_state().cache.entry(cache_key(save.path));
  }
  // One career synced as it is now ("Synced"), and `count` careers of one save each that need a
  // sync (prefix0, prefix1, ...), the first `age` seconds old and each next one a second older.
  void add_synced_and_to_sync(std::uint64_t synced_age, const std::string& prefix, int count,
                              std::uint64_t age) {
    const SaveFile synced = add_save("Synced", synced_age, career_summary(99, "Ajax"));
    entry(synced).synced_mtime = synced.mtime;
    for (int i = 0; i < count; ++i)
      add_save(prefix + std::to_string(i), age + i, career_summary(i + 1, "Club"));
  }

  std::vector<job::Sync> syncs_sent() { return take_syncs(h.jobs()); }

  // The colour the last frame drew the text in; absent when it drew no such text.
  std::optional<Rgb> colour_of(std::string_view text) {
    const DrawnItem* item = h.probe().find(text);
    return item ? std::optional<Rgb>(item->colour) : std::nullopt;
  }
};

TEST(Home, OneCareerToSyncIsCountedOnTheLineAndTheButton) {
  Home s;
  s.add_save("Career", 3600, career_summary(1, "Arsenal"));
  s.h.settle();
  const DrawnItem* count = s.h.probe().find("1 career to sync");
  const DrawnItem* sync_all = s.h.probe().find("Sync all (1)", ItemKind::Button);
  ASSERT_TRUE(count && sync_all);
  EXPECT_EQ(count->colour, colours().strong_text);
  EXPECT_TRUE(sync_all->enabled);
  EXPECT_EQ(sync_all->root, "central");
  // Left text and button on one line, the button at the right edge.
  EXPECT_NEAR((count->min.y + count->max.y) / 2, (sync_all->min.y + sync_all->max.y) / 2, 0.5);
  EXPECT_NEAR(sync_all->max.x, 980 - 18, 0.5);

  // The row itself, with its formats.
  for (const char* text :
       {"Arsenal", "5 Mar 2026", "24.3.1", "2 h", "Career", "1 h ago", "\u25CB Not synced"}) {
    const DrawnItem* item = s.h.probe().find(text);
    ASSERT_NE(item, nullptr) << text;
    EXPECT_EQ(item->root, "central") << text;
  }
  EXPECT_EQ(s.h.probe().find("Arsenal")->colour, colours().strong_text);
  EXPECT_EQ(s.h.probe().find("1 h ago")->colour, colours().weak_text);
  EXPECT_EQ(s.h.probe().find("swatch", ItemKind::Fill)->colour, (Rgb{200, 16, 46}));
}

TEST(Home, TheCountsFollowTheCareersToSync) {
  struct Case {
    int careers_to_sync;
    const char* text;
    Rgb colour;
    const char* button;
  };
  const Case cases[] = {{0, "\u2714 All careers synced", colours().ok_green, "Sync all (0)"},
                        {3, "3 careers to sync", colours().strong_text, "Sync all (3)"}};
  for (const Case& c : cases) {
    Home s;
    s.add_synced_and_to_sync(600, "Career", c.careers_to_sync, 60);
    s.h.settle();
    const DrawnItem* text = s.h.probe().find(c.text);
    ASSERT_NE(text, nullptr) << c.text;
    EXPECT_EQ(text->colour, c.colour);
    const DrawnItem* button = s.h.probe().find(c.button, ItemKind::Button);
    ASSERT_NE(button, nullptr) << c.button;
    EXPECT_EQ(button->enabled, c.careers_to_sync > 0);
  }
}

// A save that could not be read has no summary, so it belongs to no career: the status line
// must not say that all is synced over it.
TEST(Home, TheStatusLineNeverSaysAllSyncedWhileASaveCouldNotBeRead) {
  struct Case {
    const char* name;
    int failed;               // saves without a summary and with an error
    int careers_to_sync;      // careers that need a sync
    bool summary_on_its_way;  // a save without a summary and without an error
    const char* text;
    Rgb colour;
  };
  const Case cases[] = {
      {"every save failed", 3, 0, false, "\u26A0 3 saves could not be read", colours().warn_amber},
      {"one failed", 1, 0, true, "\u26A0 1 save could not be read", colours().warn_amber},
      {"none failed", 0, 0, true, "\u2714 All careers synced", colours().ok_green},
      {"careers to sync come first", 1, 2, false, "2 careers to sync", colours().strong_text},
  };
  for (const Case& c : cases) {
    Home s;
    s.add_synced_and_to_sync(6000, "ToSync", c.careers_to_sync, 3000);
    // Newest first, so the first failure in the list is Failed0's.
    for (int i = 0; i < c.failed; ++i) {
      const SaveFile failed = s.add_save("Failed" + std::to_string(i), 60 + i);
      FileEntry& entry = s.entry(failed);
      entry.size = failed.size;
      entry.mtime = failed.mtime;
      entry.error = "Server: HTTP 503 busy " + std::to_string(i);
    }
    if (c.summary_on_its_way) s.add_save("New", 30);
    s.h.settle();

    const DrawnItem* text = s.h.probe().find(c.text);
    ASSERT_NE(text, nullptr) << c.name;
    EXPECT_EQ(text->colour, c.colour) << c.name;
    EXPECT_EQ(s.h.probe().find("\u2714 All careers synced") != nullptr,
              c.failed == 0 && c.careers_to_sync == 0)
        << c.name;
    if (c.failed == 0 || c.careers_to_sync > 0) continue;
    // The first such error shows under the pointer.
    EXPECT_EQ(s.h.probe().find("Server: HTTP 503 busy 0", ItemKind::Tooltip), nullptr) << c.name;
    s.h.hover(ImVec2((text->min.x + text->max.x) / 2, (text->min.y + text->max.y) / 2));
    s.h.frame();
    EXPECT_NE(s.h.probe().find("Server: HTTP 503 busy 0", ItemKind::Tooltip), nullptr) << c.name;
    EXPECT_EQ(s.h.probe().find("Server: HTTP 503 busy 1", ItemKind::Tooltip), nullptr) << c.name;
  }
}

TEST(Home, WithoutEitherStoreChoiceNothingCanBeSynced) {
  Home s;
  s.h.locked_state().config.sync_personal = false;
  s.h.locked_state().config.contribute_anonymous = false;
  s.add_save("Career", 3600, career_summary(1, "Arsenal"));
  s.h.settle();
  const DrawnItem* sync_all = s.h.probe().find("Sync all (1)", ItemKind::Button);
  ASSERT_NE(sync_all, nullptr);
  EXPECT_FALSE(sync_all->enabled);
  EXPECT_FALSE(s.h.click_in_row("Sync", "Career"));
  EXPECT_NE(s.h.probe().find("\u25CB Not synced"), nullptr);
  s.h.click("Sync all (1)");
  EXPECT_TRUE(s.syncs_sent().empty());
}

TEST(Home, TwoClicksOnARowsSyncSendOneSync) {
  Home s;
  const SaveFile save = s.add_save("Career", 3600, career_summary(1, "Arsenal"));
  s.h.settle();
  // The button shows only under the pointer.
  EXPECT_EQ(s.h.probe().find("Sync", ItemKind::Button), nullptr);
  ASSERT_TRUE(s.h.click_in_row("Sync", "Career"));
  const DrawnItem* button = s.h.probe().find("Sync", ItemKind::Button);
  ASSERT_NE(button, nullptr);
  const DrawnItem pressed = *button;
  s.h.frame();
  const DrawnItem* where = s.h.probe().find("Syncing");
  ASSERT_NE(where, nullptr) << "the row shows the pending sync at once";
  s.h.click_item(pressed);  // a second click where the button was
  const auto syncs = s.syncs_sent();
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0], (job::Sync{save.path, true, false}));
  EXPECT_TRUE(s.h.locked_state().sync_pending.contains(save.path));
}

TEST(Home, ARowsSyncIsReachedByTabAndPressedBySpace) {
  Home s;
  s.add_save("First", 60, career_summary(1, "Arsenal"));
  const SaveFile second = s.add_save("Second", 120, career_summary(2, "Chelsea"));
  s.h.settle();
  // Tab by Tab down the screen, until the second row's button has the focus.
  const DrawnItem* second_row = s.h.probe().find("Second");
  ASSERT_NE(second_row, nullptr);
  const float row_y = (second_row->min.y + second_row->max.y) / 2;
  bool reached = false;
  for (int i = 0; i < 12 && !reached; ++i) {
    s.h.press(NavKey::Tab);
    const DrawnItem* button = s.h.probe().find("Sync", ItemKind::Button);
    reached =
        button != nullptr && button->focused && button->min.y < row_y && button->max.y > row_y;
  }
  ASSERT_TRUE(reached) << "the row's Sync shows while it has the focus, without the pointer";
  s.h.press(NavKey::Space);
  const auto syncs = s.syncs_sent();
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0].path, second.path);
}

TEST(Home, ARowShowsSyncChangesForAChangedSave) {
  Home s;
  const SaveFile save = s.add_save("Career", 3600, career_summary(1, "Arsenal"));
  s.entry(save).synced_mtime = save.mtime - 1;
  s.h.settle();
  ASSERT_TRUE(s.h.click_in_row("Sync changes", "Career"));
  EXPECT_EQ(s.syncs_sent().size(), 1u);
}

TEST(Home, ASaveWithoutSummaryOffersNoSyncButton) {
  Home s;
  const SaveFile pending = s.add_save("Summarizing", 60);
  s.add_save("Unknown", 120);
  s.h.locked_state().summarize_pending.insert(pending.path);
  s.h.settle();
  EXPECT_FALSE(s.h.click_in_row("Sync", "Summarizing"));
  EXPECT_FALSE(s.h.click_in_row("Sync", "Unknown"));
  // Club texts: a summary on its way, and none at all.
  const DrawnItem* summarizing = s.h.probe().find("Summarizing");
  const DrawnItem* unknown = s.h.probe().find("Unknown");
  ASSERT_TRUE(summarizing && unknown);
  EXPECT_NE(s.h.probe().find_in_row("\u2026", *summarizing), nullptr);
  EXPECT_NE(s.h.probe().find_in_row("-", *unknown), nullptr);
  EXPECT_EQ(s.h.probe().find("swatch", ItemKind::Fill)->colour, colours().swatch_default);
}

TEST(Home, SyncAllBeforeConsentAsksForItAndSendsNothing) {
  Home s;
  s.h.locked_state().config.consent_shown = false;
  const SaveFile a = s.add_save("First", 60, career_summary(1, "Arsenal"));
  const SaveFile b = s.add_save("Second", 120, career_summary(2, "Chelsea"));
  s.h.settle();
  ASSERT_TRUE(s.h.click("Sync all (2)"));
  EXPECT_TRUE(s.syncs_sent().empty());
  const auto* request = std::get_if<consent::SyncSaves>(&s.h.app().consent_request);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->paths, (std::vector<std::filesystem::path>{a.path, b.path}));
  EXPECT_TRUE(s.h.locked_state().sync_pending.empty());
}

TEST(Home, OlderCopiesOpenIndentedUnderTheirCareerWithTheZebraRunningOn) {
  Home s;
  s.add_save("Other", 30, career_summary(2, "Chelsea"));
  s.add_save("Latest", 60, career_summary(1, "Arsenal"));
  s.add_save("Copy", 120, career_summary(1, "Arsenal"));
  s.add_save("Backup", 180, career_summary(1, "Arsenal"));
  s.add_save("Last", 240, career_summary(3, "Ajax"));
  s.h.settle();
  EXPECT_EQ(s.h.probe().find("Copy"), nullptr);
  ASSERT_TRUE(s.h.click("+ 2 older copies"));
  s.h.frame();
  ASSERT_NE(s.h.probe().find("\u2212 2 older copies"), nullptr);
  const DrawnItem* latest = s.h.probe().find("Latest");
  const DrawnItem* copy = s.h.probe().find("Copy");
  const DrawnItem* backup = s.h.probe().find("Backup");
  const DrawnItem* last = s.h.probe().find("Last");
  ASSERT_TRUE(latest && copy && backup && last);
  // In order, one row apart.
  EXPECT_LT(latest->min.y, copy->min.y);
  EXPECT_LT(copy->min.y, backup->min.y);
  EXPECT_LT(backup->min.y, last->min.y);
  // Copies are indented by 18 points and their club is weak.
  const auto swatches = s.h.probe().all_of(ItemKind::Fill);
  std::vector<float> swatch_x;
  for (const DrawnItem* item : swatches) {
    if (item->text == "swatch") swatch_x.push_back(item->min.x);
  }
  ASSERT_EQ(swatch_x.size(), 5u);
  EXPECT_FLOAT_EQ(swatch_x[2] - swatch_x[1], 18);
  EXPECT_FLOAT_EQ(swatch_x[3] - swatch_x[1], 18);
  EXPECT_FLOAT_EQ(swatch_x[4], swatch_x[1]);
  const DrawnItem* copy_club = s.h.probe().find_in_row("Arsenal", *copy);
  ASSERT_NE(copy_club, nullptr);
  EXPECT_EQ(copy_club->colour, colours().weak_text);

  // The zebra: rows 0, 2 and 4 are filled, 1 and 3 are not (the pointer is away from the rows).
  ImGui::GetIO().MousePos = ImVec2(5, 5);
  s.h.frame();
  std::vector<float> filled_rows;
  for (const DrawnItem* item : s.h.probe().all_of(ItemKind::Fill)) {
    if (item->text == "row") {
      EXPECT_EQ(item->colour, colours().card_bg);
      filled_rows.push_back(item->min.y);
    }
  }
  ASSERT_EQ(filled_rows.size(), 3u);
  const auto in_filled_row = [&](const char* name) {
    const DrawnItem* item = s.h.probe().find(name);
    for (float top : filled_rows) {
      if (item->min.y >= top && item->max.y <= top + 32) return true;
    }
    return false;
  };
  EXPECT_TRUE(in_filled_row("Other"));
  EXPECT_FALSE(in_filled_row("Latest"));
  EXPECT_TRUE(in_filled_row("Copy"));
  EXPECT_FALSE(in_filled_row("Backup"));
  EXPECT_TRUE(in_filled_row("Last"));

  ASSERT_TRUE(s.h.click("\u2212 2 older copies"));
  s.h.frame();
  EXPECT_EQ(s.h.probe().find("Copy"), nullptr);
  EXPECT_TRUE(s.h.app().expanded_careers.empty());
}

TEST(Home, AChangedSaveWithAnErrorShowsTheMarkWithTheErrorOnHover) {
  Home s;
  const SaveFile save = s.add_save("Career", 3600, career_summary(1, "Arsenal"));
  s.entry(save).synced_mtime = save.mtime - 60;
  s.entry(save).error = "Server error (HTTP 500)";
  s.h.settle();
  const DrawnItem* changed = s.h.probe().find("\u25CF Changed");
  const DrawnItem* mark = s.h.probe().find("\u26A0");
  ASSERT_TRUE(changed && mark);
  EXPECT_EQ(changed->colour, colours().warn_amber);
  EXPECT_EQ(mark->colour, colours().warn_amber);
  EXPECT_GE(mark->min.x, changed->max.x);
  EXPECT_EQ(s.h.probe().find("Server error (HTTP 500)", ItemKind::Tooltip), nullptr);
  // Under the pointer the row offers its button, and the mark moves along beside it.
  const DrawnItem* name = s.h.probe().find("Career");
  s.h.hover(ImVec2(name->min.x + 1, name->min.y + 1));
  const DrawnItem* button = s.h.probe().find("Sync changes", ItemKind::Button);
  mark = s.h.probe().find("\u26A0");
  ASSERT_TRUE(button && mark);
  EXPECT_GE(mark->min.x, button->max.x);
  s.h.hover(ImVec2((mark->min.x + mark->max.x) / 2, (mark->min.y + mark->max.y) / 2));
  s.h.frame();
  EXPECT_NE(s.h.probe().find("Server error (HTTP 500)", ItemKind::Tooltip), nullptr);
}

// A save whose data lives only in the cloud is not a failure: its row says what to do in weak
// text, offers no sync and is not counted; once it is kept on this computer it is a save like any.
TEST(Home, AnOnlineOnlySaveSaysWhatToDoInWeakTextAndOffersNoSync) {
  Home s;
  s.add_save("Cloud", 3600, career_summary(1, "Arsenal"));
  s.add_save("Local", 7200, career_summary(2, "Everton"));
  s.h.locked_state().saves[0].online_only = true;
  s.h.settle();

  const DrawnItem* notice = s.h.probe().find(kOnlineOnlyText);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->colour, colours().weak_text);
  EXPECT_NE(s.h.probe().find("1 career to sync"), nullptr);
  EXPECT_NE(s.h.probe().find("Sync all (1)", ItemKind::Button), nullptr);
  // The text takes the status cell, in place of the status, on the save's own row.
  const DrawnItem* name = s.h.probe().find("Cloud");
  ASSERT_NE(name, nullptr);
  EXPECT_GT(notice->min.x, name->max.x);
  EXPECT_EQ(s.h.probe().find_in_row(kOnlineOnlyText, *name), notice);
  EXPECT_EQ(s.h.probe().find_in_row("\u25CB Not synced", *name), nullptr);
  // Under the pointer the row still offers nothing to click, and clicking it sends nothing.
  s.h.hover(ImVec2(name->min.x + 1, name->min.y + 1));
  EXPECT_EQ(s.h.probe().find("Sync", ItemKind::Button), nullptr);
  EXPECT_NE(s.h.probe().find(kOnlineOnlyText), nullptr);
  EXPECT_TRUE(s.syncs_sent().empty());

  // Kept on this computer again: the row is an ordinary one.
  s.h.locked_state().saves[0].online_only = false;
  s.h.settle();
  EXPECT_EQ(s.h.probe().find(kOnlineOnlyText), nullptr);
  EXPECT_NE(s.h.probe().find("2 careers to sync"), nullptr);
  name = s.h.probe().find("Cloud");
  s.h.hover(ImVec2(name->min.x + 1, name->min.y + 1));
  EXPECT_NE(s.h.probe().find("Sync", ItemKind::Button), nullptr);
}

TEST(Home, ANarrowTableKeepsTheSaveColumnAtEightyPoints) {
  Home s;
  // The central panel's margins are 18 on each side: a 736-point window leaves a 700-point strip.
  ImGui::GetIO().DisplaySize = ImVec2(736, 640);
  const std::string long_name(60, 'n');
  s.add_save(long_name, 60, career_summary(1, "Arsenal"));
  s.h.settle();
  const DrawnItem* save_heading = s.h.probe().find("Save");
  const DrawnItem* modified_heading = s.h.probe().find("Modified");
  ASSERT_TRUE(save_heading && modified_heading);
  EXPECT_FLOAT_EQ(modified_heading->min.x - save_heading->min.x, 80 + 14);
  const DrawnItem* name = s.h.probe().find(long_name);
  ASSERT_NE(name, nullptr);
  EXPECT_LE(name->max.x - name->min.x, 80);
  EXPECT_FLOAT_EQ(name->min.x, save_heading->min.x);

  // Scrolling sideways over the rows moves nothing: the table stays under its heading.
  const float save_left = save_heading->min.x;
  ImGui::GetIO().MousePos = ImVec2(name->min.x, (name->min.y + name->max.y) / 2);
  for (int i = 0; i < 5; ++i) {
    ImGui::GetIO().MouseWheelH = -5;
    s.h.frame();
  }
  s.h.frame();
  ASSERT_NE(s.h.probe().find(long_name), nullptr);
  EXPECT_FLOAT_EQ(s.h.probe().find(long_name)->min.x, save_left);
}

TEST(Home, TheFileNameShowsPathAndSizeOnHover) {
  Home s;
  s.add_save("Career", 60, career_summary(1, "Arsenal"),
             static_cast<std::uint64_t>(12.4 * 1048576));
  s.h.settle();
  const DrawnItem* name = s.h.probe().find("Career");
  ASSERT_NE(name, nullptr);
  s.h.hover(ImVec2((name->min.x + name->max.x) / 2, (name->min.y + name->max.y) / 2));
  s.h.frame();
  EXPECT_NE(s.h.probe().find("/games/Career.fm \u00B7 12 MB", ItemKind::Tooltip), nullptr);
}

TEST(Home, ALongClubNameGivesWayToTheToggleAndShowsInFullOnHover) {
  Home s;
  const std::string club =
      "Sociedade Esportiva Palmeiras de S\xC3\xA3o Paulo e Regi\xC3\xA3o Metropolitana";
  s.add_save("Latest", 60, career_summary(1, club));
  s.add_save("Copy", 120, career_summary(1, club));
  s.h.settle();
  const DrawnItem* name = s.h.probe().find(club);
  const DrawnItem* toggle = s.h.probe().find("+ 1 older copy");
  const DrawnItem* date_heading = s.h.probe().find("In-game date");
  ASSERT_TRUE(name && toggle && date_heading);
  // Cut within the club column, the toggle whole beside it.
  EXPECT_LE(name->max.x, toggle->min.x);
  EXPECT_LE(toggle->max.x, date_heading->min.x - 14);
  s.h.hover(ImVec2(name->min.x + 5, (name->min.y + name->max.y) / 2));
  s.h.frame();
  EXPECT_NE(s.h.probe().find(club, ItemKind::Tooltip), nullptr);
}

TEST(Home, WithoutSavesItSaysWhatItWaitsFor) {
  {
    Home s;
    s.h.locked_state().folders.clear();
    s.h.settle();
    EXPECT_NE(s.h.probe().find("No saves folder"), nullptr);
    ASSERT_TRUE(s.h.click("Pick your Football Manager games folder"));
    EXPECT_TRUE(s.h.app().settings_open);
  }
  {
    Home s;
    s.h.settle();
    EXPECT_NE(s.h.probe().find("Looking for .fm saves\u2026"), nullptr);
    EXPECT_EQ(s.h.probe().find("Pick your Football Manager games folder"), nullptr);
    EXPECT_EQ(s.h.probe().find("No saves folder"), nullptr);
  }
  {
    Home s;
    s.h.locked_state().folders.clear();
    s.h.locked_state().config.games_dir = "/my/games";
    s.h.settle();
    EXPECT_NE(s.h.probe().find("Looking for .fm saves\u2026"), nullptr);
  }
}

TEST(Home, TheStatusLineShowsAutoSyncWorkAndTheLastMessage) {
  Home s;
  const SaveFile save = s.add_save("Career", 60, career_summary(1, "Arsenal"));
  s.h.settle();
  EXPECT_EQ(s.colour_of("Auto-sync off"), colours().weak_text);
  EXPECT_TRUE(s.h.probe().all_of(ItemKind::Spinner).empty());

  s.h.locked_state().config.auto_sync = true;
  s.h.locked_state().summarize_pending.insert(save.path);
  s.h.locked_state().sync_message = "Last synced: Career";
  s.h.frame();
  EXPECT_EQ(s.colour_of("Auto-sync on"), colours().ok_green);
  EXPECT_EQ(s.colour_of("Last synced: Career"), colours().weak_text);
  EXPECT_EQ(s.h.probe().all_of(ItemKind::Spinner).size(), 1u);
  EXPECT_EQ(s.h.probe().find_all("\u00B7").size(), 2u);
  ASSERT_TRUE(s.h.click("Auto-sync on"));
  EXPECT_TRUE(s.h.app().settings_open);
}

TEST(Home, RowsOutOfViewAreNotDrawnAndScrollingReachesTheLast) {
  Home s;
  for (int i = 0; i < 200; ++i)
    s.add_save("Career" + std::to_string(i), 60 + i, career_summary(i + 1, "Club"));
  s.h.settle();
  EXPECT_NE(s.h.probe().find("Career0"), nullptr);
  EXPECT_EQ(s.h.probe().find("Career199"), nullptr);
  EXPECT_LT(s.h.probe().find_all("Club").size(), 30u);
  // Scroll to the end with the wheel over the rows.
  const DrawnItem* first = s.h.probe().find("Career0");
  ImGui::GetIO().MousePos = ImVec2(first->min.x, first->max.y);
  for (int i = 0; i < 100; ++i) {
    ImGui::GetIO().MouseWheel = -10;
    s.h.frame();
  }
  s.h.frame();
  EXPECT_EQ(s.h.probe().find("Career0"), nullptr);
  const DrawnItem* last = s.h.probe().find("Career199");
  ASSERT_NE(last, nullptr);
  EXPECT_LE(last->max.y, 640 - 14);
}

// The status line says what the one reading says, the reading the tray shows too.
TEST(Home, TheStatusLineAndTheTrayShowOneReading) {
  struct Case {
    const char* name;
    int to_sync;
    int failed;
    const char* tooltip;
  };
  for (const Case& c :
       {Case{"careers to sync", 2, 0, "Kestrow: 2 careers to sync"},
        Case{"a save that could not be read", 0, 1, "Kestrow: 1 save could not be read"},
        Case{"all synced", 0, 0, "Kestrow: all careers synced"}}) {
    SCOPED_TRACE(c.name);
    Home s;
    s.add_synced_and_to_sync(6000, "ToSync", c.to_sync, 3000);
    for (int i = 0; i < c.failed; ++i) {
      const SaveFile failed = s.add_save("Failed" + std::to_string(i), 60 + i);
      FileEntry& entry = s.entry(failed);
      entry.size = failed.size;
      entry.mtime = failed.mtime;
      entry.error = "Unsupported or damaged save";
      entry.error_kind = ApiErrorKind::UnsupportedSave;
    }
    s.h.settle();
    AppState& state = s.h.locked_state();
    state.token = "tok";  // the harness knows the account alone; the tray asks for the token too
    TrayMemory memory;
    const TrayReading tray =
        read_tray(state, memory, s.h.clock().monotonic(), s.h.clock().wall_seconds());
    const CareersWithStatus careers = careers_with_status(career_inputs(state));
    const StatusReading status =
        read_status({state, careers, memory.unconfirmed_since, &memory.failing,
                     s.h.clock().monotonic(), s.h.clock().wall_seconds()});
    EXPECT_NE(s.h.probe().find(status.line_text), nullptr) << status.line_text;
    EXPECT_EQ(tray.look, status.look);
    EXPECT_EQ(tray.look.tooltip, c.tooltip);
  }
}

}  // namespace
