// The real program built against the stand-in service, driven through the X server: a device
// sign-in approved on the service's page, then the careers of generated saves synced with
// "Sync all", then Disconnect and the purge. A sign-in of the released program in the same
// credential store is left as it was throughout. Named for the keyring lock: the program keeps
// its token in the session's store.

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "api/token_store.h"
#include "platform/credentials.h"
#include "support/devserver_process.h"
#include "support/test_bus.h"
#include "window/fake_opener.h"
#include "window/program_home.h"
#include "window/snapshots.h"
#include "window/x_input.h"

namespace {

using namespace window_test;

TEST(KeyringWindow, SignsInByDeviceCodeAndSyncsEveryCareer) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests need an X display (scripts/test)";
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "needs the test session's keyring";
  const std::string service_url = "http://127.0.0.1:" + std::to_string(KESTROW_DEVSERVER_TEST_PORT);
  const platform::CredentialName own = token_credential(service_url);
  const platform::CredentialName released = token_credential("https://kestrow.app");
  platform::delete_credential(own);
  // The released program is signed in on this desktop.
  const std::string real_token = "kst_real-sign-in-of-the-released-program";
  ASSERT_EQ(platform::write_credential(released, real_token), std::nullopt);
  ProgramHome home;
  TempDir work;

  // Three careers, each with one older copy.
  const fs::path saves = work.path() / "games";
  // Written an hour ago, so that no save is still being written when the program first sees it.
  ASSERT_TRUE(write_sample_saves(
      saves, {.careers = 3, .copies = 1, .size_mb = 2, .mtime = now_seconds() - 3600}));
  // Consent was given before; the games folder is set.
  home.write_config({{"games_dir", saves.string()}, {"consent_shown", true}});

  DevServerProcess service({"--port", std::to_string(KESTROW_DEVSERVER_TEST_PORT), "--log",
                            (work.path() / "service.log").string()});
  ASSERT_EQ(service.port(), KESTROW_DEVSERVER_TEST_PORT);

  const fs::path opened = work.path() / "opened.txt";
  fake_opener(work.path() / "bin", opened);
  Snapshots snapshots(work.path() / "snapshots");
  const std::string path = (work.path() / "bin").string() + ":" + std::getenv("PATH");
  auto program = home.start({}, {},
                            {{"DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS")},
                             {"PATH", path},
                             {"KESTROW_SNAPSHOT_DIR", snapshots.dir().string()}},
                            KESTROW_AGAINST_DEVSERVER);
  ASSERT_TRUE(program->started());

  const std::string sign_in = "Sign in with 127.0.0.1:" + std::to_string(service.port());
  auto items = snapshots.until([&](const auto& items) { return find(items, sign_in) != nullptr; });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  XInput input;
  ASSERT_TRUE(input.connected());
  ASSERT_TRUE(input.find_window("Kestrow", program->pid()));
  // The code on screen, and its page handed to the opener once.
  items = click_until(input, snapshots, sign_in, [&](const auto& items) {
    return find(items, "Waiting for you to click Allow\u2026") != nullptr;
  });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  ASSERT_TRUE(wait_for_file(opened, kSafetyLimit));
  std::string page;
  std::getline(std::ifstream(opened), page);
  const std::string code = page.substr(page.find("code=") + 5);
  EXPECT_NE(find(items, code), nullptr) << page;

  // The user clicks Allow on the service's page.
  httplib::Client client("127.0.0.1", service.port());
  const auto allowed =
      client.Post("/device/allow", httplib::Params{{"user_code", code}, {"username", "ana"}});
  ASSERT_TRUE(allowed);
  ASSERT_EQ(allowed->status, 200);

  // Signed in: the account in the bar, and the careers once their summaries are in.
  items = snapshots.until([&](const auto& items) {
    return find(items, "@ana") != nullptr && find(items, "Sync all (3)") != nullptr &&
           find(items, "Sync all (3)")->enabled;
  });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  const auto signed_in = platform::read_credential(own);
  EXPECT_TRUE(signed_in.has_value() && !signed_in->empty());
  EXPECT_NE(signed_in, real_token);
  EXPECT_EQ(platform::read_credential(released), real_token);
  EXPECT_NE(find(items, "3 careers to sync"), nullptr);

  // Every row: the three latest saves (the older copies stay folded away).
  items = click_until(input, snapshots, "Sync all (3)", [&](const auto& items) {
    return count(items, "\u2714 Synced") == 3 && count(items, "\u25CB Not synced") == 0 &&
           count(items, "Syncing") == 0;
  });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  for (const char* name : {"Career1", "Career2", "Career3"})
    EXPECT_NE(find(items, name), nullptr) << name;
  EXPECT_EQ(count(items, "+ 1 older copy"), 3);
  EXPECT_NE(find(items, "\u2714 All careers synced"), nullptr);
  EXPECT_NE(find(items, "Sync all (0)"), nullptr);
  fs::copy_file(snapshots.picture(), ProgramHome::artifact("window-synced.png"),
                fs::copy_options::overwrite_existing);

  // Disconnect removes the program's own sign-in only.
  items = click_until(input, snapshots, "\u2699",
                      [](const auto& items) { return find(items, "Disconnect") != nullptr; });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  items = click_until(input, snapshots, "Disconnect",
                      [&](const auto& items) { return find(items, sign_in) != nullptr; });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  EXPECT_TRUE(eventually([&] { return !platform::read_credential(own); }, kStepLimit));
  EXPECT_EQ(platform::read_credential(released), real_token);
  program->terminate();

  // So does the purge, with a sign-in of its own stored again.
  ASSERT_EQ(platform::write_credential(own, "kst_stand-in"), std::nullopt);
  auto purge = home.start({"--uninstall", "--purge"}, {},
                          {{"DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS")}},
                          KESTROW_AGAINST_DEVSERVER);
  ASSERT_EQ(purge->wait_for_exit(kStepLimit), 0) << purge->stderr_text();
  EXPECT_EQ(platform::read_credential(own), std::nullopt);
  EXPECT_EQ(platform::read_credential(released), real_token);

  // The released program's token never reached the stand-in service: no request was refused.
  std::ifstream log(work.path() / "service.log");
  for (std::string line; std::getline(log, line);)
    EXPECT_EQ(line.find(" 401 "), std::string::npos) << line;
  platform::delete_credential(released);
}

}  // namespace
