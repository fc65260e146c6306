// The consent window and what its answers do, in real frames of the frame update.

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "api/base_url.h"
#include "app/ui_harness.h"
#include "config/cache.h"
#include "support/listed_saves.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Only the start of the intro is fixed. The host and the rest are appended from the default
// configuration, so the expected text follows the server address.
const std::string kIntro =
    "Kestrow reads a few small parts of each save (usually under 2 MB) and sends them to ";
const std::string kNever = "Never stored: your manager's name, birth date or the save's file name.";

// A signed-in program that was never asked for consent, with saves that can be synced.
struct Consent : SignedInHarness {
  // Settles the first frames, then discards the wake-ups counted so far. Later checks then count
  // only those the test causes.
  Consent() {
    h.settle();
    h.wake_ups();
  }

  // Lists a 1 MiB save modified `age` seconds before the harness clock, with a summary naming the
  // club after the save. The returned SaveFile gives the path that sync jobs are compared with.
  SaveFile add_save(const std::string& name, std::uint64_t age, std::uint64_t save_id) {
    return list_save(
        h.locked_state(),
        SaveFile("/games/" + name + ".fm", name, 1 << 20, h.clock().wall_seconds() - age),
        json{{"save_id", save_id},
             {"date_created", "2024-11-02"},
             {"created_on_build", 2400},
             {"ingame_date", "2026-03-05"},
             {"game_time_seconds", 5400},
             {"humans", {{{"club", name}}}},
             {"version", "24.3.1+abc"}});
  }

  std::vector<job::Sync> syncs_sent() { return take_syncs(h.jobs()); }

  // Returns the texts drawn in the "consent" window, in drawing order, so whole blocks can be
  // compared as one list.
  std::vector<std::string> consent_texts() {
    std::vector<std::string> texts;
    for (const auto& item : h.probe().in_window("consent"))
      texts.push_back(item.text);
    return texts;
  }
  // The window is asking while consent_request holds anything but consent::None. The const_cast is
  // there only because app() is reached through a const method.
  bool asking() const {
    return !std::holds_alternative<consent::None>(const_cast<UiHarness&>(h).app().consent_request);
  }
  // Nothing writes the configuration file until a choice is stored, so its absence shows that no
  // answer was saved.
  std::filesystem::path config_file() const {
    return home.config_home() / "Kestrow" / "config.json";
  }
};

// The intro, the never-stored line and the export line always show. The personal block and the
// anonymous block each appear only when their setting is on, and the personal block comes first.
TEST(ConsentScreen, TheBlocksFollowTheTwoStoreChoices) {
  struct Case {
    bool personal, anonymous;
    std::vector<std::string> between;  // what stands between the title and the buttons
  };
  const std::string host = host_of_url(default_config().base_url);
  const std::string intro = kIntro + host +
                            ". The server reads them and throws them away. Your save file never "
                            "leaves your computer.";
  const std::string kept = "Kept on your account:";
  const std::vector<std::string> personal{
      kept, "• club, in-game date, game version, hours played",
      "• trophies, managerial stats (matches, results, transfers)",
      "• selected nations, squad size, database info, club colours",
      "Your profile is private unless you make it public on the site."};
  const std::vector<std::string> anonymous{
      "Community stats (anonymous):",
      "• version, nations, club, counts: nothing that identifies you"};
  const std::string exported = "You can export or delete everything from Settings on " + host + ".";
  // Flattens several blocks into one expected list.
  const auto join = [&](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts)
      all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const Case cases[] = {
      {false, false, {intro, kNever, exported}},
      {false, true, join({{intro}, anonymous, {kNever, exported}})},
      {true, false, join({{intro}, personal, {kNever, exported}})},
      {true, true, join({{intro}, personal, anonymous, {kNever, exported}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "personal " << c.personal << " anonymous " << c.anonymous);
    // A fresh harness per case keeps one case's settings out of the next.
    Consent s;
    s.h.locked_state().config.sync_personal = c.personal;
    s.h.locked_state().config.contribute_anonymous = c.anonymous;
    // Setting the request directly opens the window without going through a click.
    s.h.app().consent_request = consent::EnableAutoSync{};
    s.h.settle();
    std::vector<std::string> expected{"Before your first sync"};
    expected.insert(expected.end(), c.between.begin(), c.between.end());
    expected.insert(expected.end(), {"OK, sync", "Not now", "Privacy policy"});
    EXPECT_EQ(s.consent_texts(), expected);
  }
}

// The intro must stay within a 460.5-point column. A height above two font lines shows that it
// wrapped. The policy link must point at the configured base address plus "/privacy".
TEST(ConsentScreen, LongTextsWrapWithinTheColumnAndThePolicyLinksToTheSite) {
  Consent s;
  s.h.app().consent_request = consent::EnableAutoSync{};
  s.h.settle();
  const DrawnItem* intro = nullptr;
  for (const auto& item : s.h.probe().in_window("consent")) {
    // The intro is found by its prefix, since its end depends on the host.
    if (item.text.rfind(kIntro, 0) == 0) intro = s.h.probe().find(item.text);
  }
  ASSERT_NE(intro, nullptr);
  EXPECT_LE(intro->max.x - intro->min.x, 460.5f);
  EXPECT_GT(intro->max.y - intro->min.y, 2 * ImGui::GetFontSize());  // wrapped onto more lines
  const DrawnItem* link = s.h.probe().find("Privacy policy", ItemKind::Hyperlink);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->link, default_config().base_url + "/privacy");
  // The buttons stand in one row.
  const DrawnItem* ok = s.h.probe().find("OK, sync", ItemKind::Button);
  const DrawnItem* later = s.h.probe().find("Not now", ItemKind::Button);
  ASSERT_TRUE(ok && later);
  EXPECT_NE(s.h.probe().find_in_row("Not now", *ok), nullptr);
  EXPECT_LT(ok->max.x, later->min.x);
  EXPECT_LT(later->max.x, link->min.x);
}

// "Not now" after "Sync all" leaves no job and nothing pending. It also leaves consent_shown
// false, writes no file and wakes nothing. The question is therefore asked again on the next "Sync
// all".
TEST(ConsentScreen, NotNowAfterSyncAllQueuesNothingAndTheNextSyncAllAsksAgain) {
  Consent s;
  s.add_save("First", 60, 1);
  s.add_save("Second", 120, 2);
  s.h.settle();
  ASSERT_TRUE(s.h.click("Sync all (2)"));
  s.h.settle();
  ASSERT_TRUE(s.asking());
  ASSERT_TRUE(s.h.click("Not now"));
  s.h.settle();
  EXPECT_FALSE(s.asking());
  EXPECT_FALSE(s.h.probe().contains("Before your first sync"));
  EXPECT_TRUE(s.syncs_sent().empty());
  EXPECT_TRUE(s.h.locked_state().sync_pending.empty());
  EXPECT_FALSE(s.h.locked_state().config.consent_shown);
  EXPECT_FALSE(std::filesystem::exists(s.config_file()));
  EXPECT_EQ(s.h.wake_ups(), 0);

  ASSERT_TRUE(s.h.click("Sync all (2)"));
  s.h.settle();
  EXPECT_TRUE(s.asking());
  EXPECT_TRUE(s.h.probe().contains("Before your first sync"));
  EXPECT_TRUE(s.syncs_sent().empty());
}

// Saves chosen before the answer are remembered. On OK, only those not already pending are sent,
// so the first save, queued meanwhile, is not sent twice. Both end up pending. Consent from "Sync
// all" stores consent_shown but leaves auto_sync off, and one wake-up follows.
TEST(ConsentScreen, OkAfterSyncSendsEachRememberedSaveOnceEvenIfItBecamePendingMeanwhile) {
  Consent s;
  s.h.locked_state().config.contribute_anonymous = true;
  const SaveFile a = s.add_save("First", 60, 1);
  const SaveFile b = s.add_save("Second", 120, 2);
  s.h.settle();
  ASSERT_TRUE(s.h.click("Sync all (2)"));
  s.h.settle();
  // The scan job queued the first save itself while the question was open.
  s.h.locked_state().sync_pending.insert(a.path);
  ASSERT_TRUE(s.h.click("OK, sync"));
  const auto syncs = s.syncs_sent();
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0].path, b.path);
  EXPECT_TRUE(syncs[0].store_personal);
  EXPECT_TRUE(syncs[0].store_anonymous);
  EXPECT_EQ(s.h.locked_state().sync_pending, (PathSet{a.path, b.path}));
  EXPECT_FALSE(s.asking());
  EXPECT_TRUE(s.h.locked_state().config.consent_shown);
  EXPECT_FALSE(s.h.locked_state().config.auto_sync);
  EXPECT_EQ(s.h.wake_ups(), 1);
  s.h.app().config_writer.flush();
  EXPECT_TRUE(Config::load().consent_shown);

  // Consent is not asked again: the next sync goes straight out.
  s.h.locked_state().sync_pending.clear();
  s.h.settle();
  ASSERT_TRUE(s.h.click("Sync all (2)"));
  EXPECT_FALSE(s.asking());
  EXPECT_EQ(s.syncs_sent().size(), 2u);
}

// Ticking the checkbox only raises the question. auto_sync stays off, the box stays unticked,
// nothing is written and nothing wakes until "OK, sync". OK then turns auto_sync on and stores it
// with consent_shown. It wakes the scan once but queues no Sync job.
TEST(ConsentScreen, OkAfterTurningOnAutoSyncTurnsItOnSavesAndWakesTheScan) {
  Consent s;
  s.h.app().settings_open = true;
  s.h.settle();
  ASSERT_TRUE(s.h.click("Auto-sync when a save changes"));
  s.h.settle();
  EXPECT_FALSE(s.h.locked_state().config.auto_sync);
  EXPECT_FALSE(s.h.probe().find("Auto-sync when a save changes", ItemKind::Checkbox)->checked);
  ASSERT_TRUE(std::holds_alternative<consent::EnableAutoSync>(s.h.app().consent_request));
  s.h.app().config_writer.flush();
  EXPECT_FALSE(std::filesystem::exists(s.config_file()));
  EXPECT_EQ(s.h.wake_ups(), 0);

  ASSERT_TRUE(s.h.click("OK, sync"));
  s.h.settle();
  EXPECT_FALSE(s.asking());
  EXPECT_TRUE(s.h.locked_state().config.auto_sync);
  EXPECT_TRUE(s.h.probe().find("Auto-sync when a save changes", ItemKind::Checkbox)->checked);
  EXPECT_EQ(s.h.wake_ups(), 1);
  s.h.app().config_writer.flush();
  const Config saved = Config::load();
  EXPECT_TRUE(saved.auto_sync);
  EXPECT_TRUE(saved.consent_shown);
  EXPECT_TRUE(s.syncs_sent().empty());
}

// "Not now" leaves auto_sync and consent_shown off and writes no file. The settings window stays
// open behind the question.
TEST(ConsentScreen, NotNowAfterTurningOnAutoSyncLeavesItOff) {
  Consent s;
  s.h.app().settings_open = true;
  s.h.settle();
  ASSERT_TRUE(s.h.click("Auto-sync when a save changes"));
  s.h.settle();
  ASSERT_TRUE(s.h.click("Not now"));
  s.h.settle();
  EXPECT_FALSE(s.asking());
  EXPECT_FALSE(s.h.locked_state().config.auto_sync);
  EXPECT_FALSE(s.h.locked_state().config.consent_shown);
  EXPECT_FALSE(std::filesystem::exists(s.config_file()));
  EXPECT_TRUE(s.h.app().settings_open);
}

}  // namespace
