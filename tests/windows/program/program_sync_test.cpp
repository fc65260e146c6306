// The Windows program from end to end under Wine: built against the stand-in service (here in
// this test process, on its fixed loopback port), with a token in the Credential Manager, consent
// and auto-sync in config.json in the roaming folder, and generated saves in Documents. Every
// career ends synced, a restart sends nothing to be parsed again, and a second start reveals the
// first instance's window. The released program's credential beside it stays as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "api/token_store.h"
#include "config/cache.h"
#include "config/config.h"
#include "config/data_dir.h"
#include "devserver/save_format.h"
#include "devserver/service.h"
#include "platform/credentials.h"
#include "platform/folders.h"
#include "support/temp_dir.h"
#include "windows/program/windows_program.h"
#include "windows/roaming_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Safety nets only: every wait ends as soon as what it waits for is there. A save settles for 15
// seconds of the program's own clock before it is summarized, and Wine starts slowly.
constexpr auto kStepLimit = 180s;

const std::string kToken = "kestrow-windows-test-token";

std::uint64_t now_seconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = kStepLimit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(250ms);
  }
  return condition();
}

// The parse requests the service has answered, from its request log.
int parse_requests(const fs::path& log) {
  std::ifstream in(log);
  std::string line;
  int count = 0;
  while (std::getline(in, line))
    count += line.rfind("POST /api/v1/saves/parse ", 0) == 0 ? 1 : 0;
  return count;
}

// Every save in cache.json summarized and synced at its current time.
bool all_synced(std::size_t saves) {
  const Cache cache = Cache::load();
  if (cache.files.size() != saves) return false;
  for (const auto& [path, entry] : cache.files) {
    if (!entry.summary || !entry.synced_mtime || *entry.synced_mtime != entry.mtime) return false;
  }
  return true;
}

// The texts the running program drew in its next frame, through its snapshot hook; empty when
// no frame came within the limit (a hidden window draws none).
std::vector<std::string> drawn_texts(const fs::path& dir, std::chrono::seconds limit) {
  fs::remove(dir / "probe.json");
  fs::remove(dir / "shot.png");
  std::ofstream(dir / "request").put('\n');
  if (!eventually([&] { return fs::exists(dir / "shot.png"); }, limit)) return {};
  std::ifstream in(dir / "probe.json");
  const nlohmann::json items = nlohmann::json::parse(in, nullptr, false);
  std::vector<std::string> texts;
  if (!items.is_array()) return texts;
  for (const auto& item : items)
    texts.push_back(item.value("text", ""));
  return texts;
}

int count_of(const std::vector<std::string>& texts, const std::string& text) {
  return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

TEST(WindowsProgram, SyncsEveryCareerParsesNothingAfterARestartAndASecondStartRevealsIt) {
  SetAside data(data_dir());
  const auto documents = platform::documents_folder();
  ASSERT_TRUE(documents);
  SetAside games_root(*documents / L"Sports Interactive");
  TempDir work;

  // Three careers, one save each, written an hour ago (nothing is still being written).
  const fs::path games = games_root.path() / L"Football Manager 26" / L"games";
  devserver::SampleOptions saves;
  saves.folder = games;
  saves.careers = 3;
  saves.copies = 0;
  saves.size_mb = 2;
  saves.now = now_seconds() - 3600;
  ASSERT_EQ(devserver::make_sample_saves(saves).size(), 3u);

  // Signed in before, consent given, auto-sync on; the program built against the stand-in keeps
  // its token apart from the released program's, which is signed in on this computer too.
  const platform::CredentialName own = stand_in_credential();
  const platform::CredentialName released = token_credential("https://kestrow.app");
  const std::string real_token = "kst_real-sign-in-of-the-released-program";
  ASSERT_EQ(platform::write_credential(own, kToken), std::nullopt);
  ASSERT_EQ(platform::write_credential(released, real_token), std::nullopt);
  Config config = default_config();
  config.consent_shown = true;
  config.auto_sync = true;
  Config::save(config);

  devserver::Options options;
  options.port = KESTROW_DEVSERVER_TEST_PORT;
  options.accounts = {{"ana", kToken}};
  options.log = work / "requests.log";
  devserver::RunningService service(options);
  ASSERT_EQ(service.port(), KESTROW_DEVSERVER_TEST_PORT);

  const fs::path snapshots = work / "snapshots";
  fs::create_directories(snapshots);
  ScopedEnv snapshot_dir("KESTROW_SNAPSHOT_DIR", snapshots.string().c_str());
  const fs::path program = beside_this_program(L"kestrow-against-devserver.exe");

  // First run, in the tray: every career ends synced, as cache.json shows.
  {
    WindowsProgram first(program, {L"--minimized"});
    ASSERT_TRUE(first.started());
    EXPECT_TRUE(eventually([] { return all_synced(3); })) << "not every career was synced";
    EXPECT_EQ(first.wait(0ms), std::nullopt) << "the program ended by itself";
  }
  const int first_parses = parse_requests(options.log);
  EXPECT_GE(first_parses, 6) << "a summary and a sync for each of three careers";

  // A restart in the tray, then a second start: it ends at once with 0 and the window shows.
  WindowsProgram restarted(program, {L"--minimized"});
  ASSERT_TRUE(restarted.started());
  // The first instance holds the mutex once its window exists; before that a second start
  // would simply become the first.
  ASSERT_TRUE(eventually([] { return main_window_exists(); }));
  EXPECT_FALSE(main_window_visible());
  WindowsProgram second(program, {});
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.wait(60s), 0u);
  EXPECT_TRUE(eventually([] { return main_window_visible(); }, 60s));

  // What the revealed window shows from the files on disk: every career synced, so nothing is
  // left to summarize or to sync, and nothing went to be parsed.
  std::vector<std::string> texts;
  EXPECT_TRUE(eventually(
      [&] {
        texts = drawn_texts(snapshots, 20s);
        return count_of(texts, "\u2714 Synced") == 3;
      },
      kStepLimit));
  EXPECT_EQ(count_of(texts, "\u2714 All careers synced"), 1);
  EXPECT_EQ(parse_requests(options.log), first_parses);
  EXPECT_EQ(restarted.wait(0ms), std::nullopt);

  restarted.terminate();
  EXPECT_EQ(platform::read_credential(released), real_token);
  EXPECT_EQ(platform::read_credential(own), kToken);
  platform::delete_credential(own);
  platform::delete_credential(released);
}

// A games folder nested so deep that a save's path is longer than 260 characters (the old limit
// of Windows paths): the save is listed, summarized and synced all the same.
TEST(WindowsProgram, SyncsASaveWhosePathIsLongerThan260Characters) {
  SetAside data(data_dir());
  const auto documents = platform::documents_folder();
  ASSERT_TRUE(documents);
  SetAside games_root(*documents / L"Sports Interactive");  // only the folder chosen below
  TempDir work;

  fs::path games = work / L"Sports Interactive";
  for (int level = 0; level < 6; ++level)
    games /= L"A folder name of some forty characters " + std::to_wstring(level);
  games /= L"games";
  devserver::SampleOptions saves;
  saves.folder = games;
  saves.careers = 1;
  saves.copies = 0;
  saves.size_mb = 1;
  saves.now = now_seconds() - 3600;
  const auto made = devserver::make_sample_saves(saves);
  ASSERT_EQ(made.size(), 1u);
  const fs::path save = made.front();
  ASSERT_GT(save.native().size(), 260u) << save;
  ASSERT_TRUE(fs::exists(save)) << save;

  const platform::CredentialName own = stand_in_credential();
  ASSERT_EQ(platform::write_credential(own, kToken), std::nullopt);
  Config config = default_config();
  config.consent_shown = true;
  config.auto_sync = true;
  config.games_dir = games;
  Config::save(config);

  devserver::Options options;
  options.port = KESTROW_DEVSERVER_TEST_PORT;
  options.accounts = {{"ana", kToken}};
  options.log = work / "requests.log";
  devserver::RunningService service(options);
  ASSERT_EQ(service.port(), KESTROW_DEVSERVER_TEST_PORT);

  WindowsProgram program(beside_this_program(L"kestrow-against-devserver.exe"), {L"--minimized"});
  ASSERT_TRUE(program.started());
  EXPECT_TRUE(eventually([] { return all_synced(1); })) << "the save was not synced";
  const Cache cache = Cache::load();
  ASSERT_EQ(cache.files.size(), 1u);
  EXPECT_GT(cache.files.begin()->first.size(), 260u) << cache.files.begin()->first;
  EXPECT_GE(parse_requests(options.log), 2) << "a summary and a sync";
  EXPECT_EQ(program.wait(0ms), std::nullopt) << "the program ended by itself";
  program.terminate();
  platform::delete_credential(own);
}

}  // namespace
