// What the tray menu's commands do in the program: "Sync now" with and without the player's
// consent, a pause kept in the settings and ended from the window's status line, and the saves
// folder handed to the opener. Real frames of the frame update; the clock is the test's.

#include <gtest/gtest.h>

#include <time.h>

#include <variant>

#include "app/tray_commands.h"
#include "app/ui_harness.h"
#include "config/cache.h"
#include "support/listed_saves.h"
#include "support/recording_window.h"
#include "support/temp_dir.h"
#include "tray/tray_menu.h"

namespace {

using nlohmann::json;

struct TrayCommands : SignedInHarness {
  TrayCommands() {
    h.app().window->find_main_window = [this] { return &window; };
    h.settle();
    h.wake_ups();
  }

  // A career whose latest save, written `age` seconds ago, was never synced.
  SaveFile add_career(const std::string& name, std::uint64_t age, std::uint64_t save_id) {
    return list_save(
        h.locked_state(),
        SaveFile("/games/" + name + ".fm", name, 1 << 20, h.clock().wall_seconds() - age),
        json{{"save_id", save_id},
             {"date_created", "2024-11-02"},
             {"created_on_build", 2400},
             {"humans", {{{"club", name}}}}});
  }

  // The command as the window loop runs it, between frames.
  void run(int command) {
    h.frame();  // lets go of the state that the test arranged
    run_tray_command(h.app(), command);
  }

  RecordingWindow window;
};

TEST(TrayCommand, SyncNowWithoutConsentOpensTheWindowOnTheConsentScreen) {
  TrayCommands s;
  const SaveFile a = s.add_career("Lyon", 1, 1);
  const SaveFile b = s.add_career("Porto", 60, 2);
  s.run(kTraySyncNow);
  const auto* asked = std::get_if<consent::SyncSaves>(&s.h.app().consent_request);
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->paths, (std::vector<std::filesystem::path>{a.path, b.path}));
  EXPECT_EQ(s.window.calls, (std::vector<std::string>{"show", "restore", "focus"}));
  EXPECT_TRUE(take_syncs(s.h.jobs()).empty());
  s.h.settle();
  EXPECT_TRUE(s.h.probe().contains("Before your first sync"));
}

// Saves changed a second ago, one of them waiting after a failed automatic sync, while paused:
// both go at once, and the pause is over.
TEST(TrayCommand, SyncNowSendsEveryCareerAtOnceAndEndsThePause) {
  TrayCommands s;
  AppState& state = s.h.locked_state();
  state.config.consent_shown = true;
  state.config.paused_until = s.h.clock().wall_seconds() + 3600;
  const SaveFile a = s.add_career("Lyon", 1, 1);
  const SaveFile b = s.add_career("Porto", 2, 2);
  s.h.locked_state().sync_retry[b.path] =
      SaveBackoff{b.size, b.mtime, Backoff{3, s.h.clock().monotonic() + std::chrono::hours(1)}};
  s.run(kTraySyncNow);
  const auto syncs = take_syncs(s.h.jobs());
  ASSERT_EQ(syncs.size(), 2u);
  EXPECT_EQ(syncs[0].path, a.path);
  EXPECT_EQ(syncs[1].path, b.path);
  EXPECT_TRUE(s.window.calls.empty());
  EXPECT_EQ(s.h.locked_state().config.paused_until, std::nullopt);
  EXPECT_TRUE(s.h.locked_state().sync_retry.empty());
  s.h.frame();
  EXPECT_GE(s.h.wake_ups(), 1);
  s.h.app().config_writer.flush();
  EXPECT_EQ(Config::load().paused_until, std::nullopt);

  // Both synced since: nothing is left, and the command sends nothing.
  for (const SaveFile& save : {a, b}) {
    s.h.locked_state().cache.entry(cache_key(std::filesystem::path(save.path))).synced_mtime =
        save.mtime;
  }
  s.h.locked_state().sync_pending.clear();
  s.run(kTraySyncNow);
  EXPECT_TRUE(take_syncs(s.h.jobs()).empty());
}

TEST(TrayCommand, APauseIsKeptInTheSettingsAndTheStatusLineEndsIt) {
  ScopedEnv zone("TZ", "UTC");
  tzset();
  TrayCommands s;
  s.add_career("Lyon", 3600, 1);
  s.run(kTrayPauseHour);
  const std::uint64_t until = s.h.clock().wall_seconds() + 3600;
  EXPECT_EQ(s.h.locked_state().config.paused_until, until);
  s.h.frame();
  EXPECT_GE(s.h.wake_ups(), 1);
  s.h.app().config_writer.flush();
  EXPECT_EQ(Config::load().paused_until, until);

  // The clock starts at 22:13 UTC: "Paused until 23:13 · Resume" in place of "1 career to sync".
  s.h.settle();
  EXPECT_TRUE(s.h.probe().contains("Paused until 23:13"));
  EXPECT_FALSE(s.h.probe().contains("1 career to sync"));
  ASSERT_TRUE(s.h.click("Resume"));
  s.h.settle();
  EXPECT_EQ(s.h.locked_state().config.paused_until, std::nullopt);
  EXPECT_TRUE(s.h.probe().contains("1 career to sync"));
  s.h.app().config_writer.flush();
  EXPECT_EQ(Config::load().paused_until, std::nullopt);

  // "Until tomorrow": 04:00 the next day.
  s.run(kTrayPauseUntilTomorrow);
  EXPECT_EQ(s.h.locked_state().config.paused_until, 1'700'020'800u);
  s.run(kTrayResume);
  EXPECT_EQ(s.h.locked_state().config.paused_until, std::nullopt);
}

TEST(TrayCommand, OpenSavesFolderHandsTheFolderThatExistsToTheOpener) {
  TrayCommands s;
  TempDir games;
  std::vector<std::filesystem::path> opened;
  s.h.app().services.open_folder = [&](const std::filesystem::path& folder) {
    opened.push_back(folder);
    return true;
  };
  s.h.locked_state().folders = {games.path() / "missing", games.path()};
  s.run(kTrayOpenSavesFolder);
  s.h.finish_errands();
  EXPECT_EQ(opened, std::vector<std::filesystem::path>{games.path()});

  std::filesystem::remove_all(games.path());
  s.run(kTrayOpenSavesFolder);
  s.h.finish_errands();
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
