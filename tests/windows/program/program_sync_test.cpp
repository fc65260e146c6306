// The Windows program from end to end under Wine: built against the stand-in service (here in
// this test process, on its fixed loopback port), with a token in the Credential Manager, consent
// and auto-sync in config.json in the roaming folder, and generated saves in Documents. Every
// career ends synced, a restart sends nothing to be parsed again, and a second start reveals the
// first instance's window. The released program's credential beside it stays as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "api/token_store.h"
#include "config/cache.h"
#include "platform/credentials.h"
#include "support/eventually.h"
#include "windows/program/stand_in_user.h"
#include "windows/program/windows_program.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Safety nets only: every wait ends as soon as what it waits for is there. A save settles for 15
// seconds of the program's own clock before it is summarized, and Wine starts slowly.
constexpr auto kStepLimit = 180s;

// Each look at the program's files or windows goes through Wine: a few times a second is enough.
constexpr auto kLookEvery = 250ms;

const std::string kToken = "kestrow-windows-test-token";

// Every save in cache.json summarized and synced at its current time.
bool all_synced(std::size_t saves) {
  const Cache cache = Cache::load();
  if (cache.files.size() != saves) return false;
  for (const auto& [path, entry] : cache.files) {
    if (!entry.summary || !entry.synced_mtime || *entry.synced_mtime != entry.mtime) return false;
  }
  return true;
}

// The texts the running program drew in its next frame; empty when no frame came within the
// limit (a hidden window draws none).
std::vector<std::string> drawn_texts(const fs::path& snapshots, std::chrono::seconds limit) {
  std::vector<std::string> texts;
  if (const auto items = drawn_items(snapshots, limit)) {
    for (const auto& item : *items)
      texts.push_back(item.value("text", ""));
  }
  return texts;
}

int count_of(const std::vector<std::string>& texts, const std::string& text) {
  return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

TEST(WindowsProgram, SyncsEveryCareerParsesNothingAfterARestartAndASecondStartRevealsIt) {
  StandInUser user(kToken);
  ASSERT_TRUE(user.ready());
  // Three careers, one save each, written an hour ago (nothing is still being written).
  const fs::path games = user.games_root() / L"Football Manager 26" / L"games";
  ASSERT_EQ(saves_from_an_hour_ago(games, 3, 2).size(), 3u);

  // Signed in before, consent given, auto-sync on; the program built against the stand-in keeps
  // its token apart from the released program's, which is signed in on this computer too.
  const platform::CredentialName own = stand_in_credential();
  const platform::CredentialName released = token_credential("https://kestrow.app");
  const std::string real_token = "kst_real-sign-in-of-the-released-program";
  ASSERT_EQ(platform::write_credential(released, real_token), std::nullopt);
  save_config(true);
  const fs::path program = stand_in_program();

  // First run, in the tray: every career ends synced, as cache.json shows.
  {
    WindowsProgram first(program, {L"--minimized"});
    ASSERT_TRUE(first.started());
    EXPECT_TRUE(eventually([] { return all_synced(3); }, kStepLimit, kLookEvery))
        << "not every career was synced";
    EXPECT_EQ(first.wait(0ms), std::nullopt) << "the program ended by itself";
  }
  const int first_parses = user.parse_requests();
  EXPECT_GE(first_parses, 6) << "a summary and a sync for each of three careers";

  // A restart in the tray, then a second start: it ends at once with 0 and the window shows.
  WindowsProgram restarted(program, {L"--minimized"});
  ASSERT_TRUE(restarted.started());
  // The first instance holds the mutex once its window exists; before that a second start
  // would simply become the first.
  ASSERT_TRUE(eventually([] { return main_window_exists(); }, kStepLimit, kLookEvery));
  EXPECT_FALSE(main_window_visible());
  WindowsProgram second(program, {});
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.wait(60s), 0u);
  EXPECT_TRUE(eventually([] { return main_window_visible(); }, kSafetyLimit, kLookEvery));

  // What the revealed window shows from the files on disk: every career synced, so nothing is
  // left to summarize or to sync, and nothing went to be parsed.
  std::vector<std::string> texts;
  EXPECT_TRUE(eventually(
      [&] {
        texts = drawn_texts(user.snapshots(), 20s);
        return count_of(texts, "\u2714 Synced") == 3;
      },
      kStepLimit, kLookEvery));
  EXPECT_EQ(count_of(texts, "\u2714 All careers synced"), 1);
  EXPECT_EQ(user.parse_requests(), first_parses);
  EXPECT_EQ(restarted.wait(0ms), std::nullopt);

  restarted.terminate();
  EXPECT_EQ(platform::read_credential(released), real_token);
  EXPECT_EQ(platform::read_credential(own), kToken);
  platform::delete_credential(released);
}

// A games folder nested so deep that a save's path is longer than 260 characters (the old limit
// of Windows paths): the save is listed, summarized and synced all the same.
TEST(WindowsProgram, SyncsASaveWhosePathIsLongerThan260Characters) {
  StandInUser user(kToken);  // the games' folder in Documents holds nothing: only the one below
  ASSERT_TRUE(user.ready());
  fs::path games = user.work() / L"Sports Interactive";
  for (int level = 0; level < 6; ++level)
    games /= L"A folder name of some forty characters " + std::to_wstring(level);
  games /= L"games";
  const auto made = saves_from_an_hour_ago(games, 1, 1);
  ASSERT_EQ(made.size(), 1u);
  const fs::path save = made.front();
  ASSERT_GT(save.native().size(), 260u) << save;
  ASSERT_TRUE(fs::exists(save)) << save;
  save_config(true, games);

  WindowsProgram program(stand_in_program(), {L"--minimized"});
  ASSERT_TRUE(program.started());
  EXPECT_TRUE(eventually([] { return all_synced(1); }, kStepLimit, kLookEvery))
      << "the save was not synced";
  const Cache cache = Cache::load();
  ASSERT_EQ(cache.files.size(), 1u);
  EXPECT_GT(cache.files.begin()->first.size(), 260u) << cache.files.begin()->first;
  EXPECT_GE(user.parse_requests(), 2) << "a summary and a sync";
  EXPECT_EQ(program.wait(0ms), std::nullopt) << "the program ended by itself";
  program.terminate();
}

}  // namespace
