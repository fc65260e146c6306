// The real program signed in, on a bus of its own with a test tray, a keyring and the test
// notification service, against the stand-in service: what its tooltip says when careers wait for
// the player's "Sync", and when a save failed a day before this start. Named for the keyring lock:
// the program built against the stand-in service listens on its one fixed port.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "api/token_store.h"
#include "platform/filesystem.h"
#include "support/bus_peers.h"
#include "support/devserver_process.h"
#include "support/keyring_bus.h"
#include "window/program_home.h"

namespace {

namespace fs = std::filesystem;

constexpr char kToken[] = "kst_signed-in-tray-test";

// The desktop of one test: a bus with a keyring holding the program's sign-in, a tray and a
// notification service, and the stand-in service that knows the token.
class SignedInDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(keyring_.up());
    const std::string url = "http://127.0.0.1:" + std::to_string(KESTROW_DEVSERVER_TEST_PORT);
    const platform::CredentialName name = token_credential(url);
    ASSERT_TRUE(keyring_.store(name.service, name.user, kToken));
    ASSERT_TRUE(tray_.serving());
    ASSERT_TRUE(notifications_.serving());
    service_ = std::make_unique<DevServerProcess>(std::vector<std::string>{
        "--port", std::to_string(KESTROW_DEVSERVER_TEST_PORT), "--account",
        std::string("mara:") + kToken, "--log", (work_ / "service.log").string()});
    ASSERT_EQ(service_->port(), KESTROW_DEVSERVER_TEST_PORT);
    // Written an hour ago: no save is still being written when the program first sees it.
    ASSERT_TRUE(write_sample_saves(
        saves(), {.careers = 2, .copies = 0, .size_mb = 1, .mtime = now_seconds() - 3600}));
  }

  fs::path saves() const { return work_ / "games"; }

  // Starts the program and waits until its tray says `tooltip` with `status`.
  void expect_tray(const std::string& tooltip, const std::string& status) {
    program_ = home_.start({"--minimized"}, {}, {{"DBUS_SESSION_BUS_ADDRESS", keyring_.address()}},
                           KESTROW_AGAINST_DEVSERVER);
    const auto item = tray_.wait_for_item(kSafetyLimit);
    ASSERT_TRUE(item) << program_->stderr_text();
    BusClient client(keyring_.address());
    TrayTooltip seen;
    EXPECT_TRUE(tray_tooltip_becomes(client, *item, tooltip, status, seen))
        << seen.text << " / " << seen.status << "\n"
        << program_->stderr_text();
  }

  ProgramHome home_;
  TempDir work_;
  KeyringBus keyring_;
  TestWatcher tray_{keyring_.address()};
  TestNotifications notifications_{keyring_.address()};
  std::unique_ptr<DevServerProcess> service_;
  std::unique_ptr<ChildProcess> program_;
};

TEST_F(SignedInDesktop, KeyringWithAutoSyncOffCareersWaitingForSyncAreToldAsSuch) {
  home_.write_config({{"games_dir", saves().string()},
                      {"consent_shown", true},
                      {"auto_sync", false},
                      {"notify_problems", true}});
  expect_tray("Kestrow: 2 careers to sync", "Active");
  EXPECT_EQ(notifications_.count(), 0u);
}

// A save whose version failed 25 hours ago in an earlier run: this start finds the failure in the
// cache, counts the day from when it first happened, and says so at once, without a new failure.
TEST_F(SignedInDesktop, KeyringASaveThatFailedADayAgoNeedsAttentionAtTheNextStart) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(saves()))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  const auto stamp = platform::file_stamp(files[0]);
  ASSERT_TRUE(stamp);
  const nlohmann::json cache = {{"files",
                                 {{files[0].string(),
                                   {{"size", stamp->size},
                                    {"mtime", stamp->mtime},
                                    {"error", "Unsupported or damaged save"},
                                    {"error_since", now_seconds() - 25 * 3600},
                                    {"error_kind", "UnsupportedSave"}}}}}};
  fs::create_directories(home_.data_dir());
  std::ofstream(home_.data_dir() / "cache.json") << cache.dump();
  home_.write_config({{"games_dir", saves().string()},
                      {"consent_shown", true},
                      {"auto_sync", true},
                      {"notify_problems", true}});

  expect_tray("Kestrow: 1 save needs attention", "NeedsAttention");
  EXPECT_TRUE(eventually([&] { return notifications_.count() == 1; }, kSafetyLimit));
  const auto shown = notifications_.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE((shown[0].summary + " " + shown[0].body).find("Kestrow could not sync"),
            std::string::npos)
      << shown[0].summary << " / " << shown[0].body;
}

}  // namespace
