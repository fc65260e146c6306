// The real program on a bus of its own with a test tray: what its tooltip says when nobody is
// signed in, and after the service signed the player out and the program was started again.

#include <gtest/gtest.h>

#include "config/service_sign_out.h"
#include "support/test_bus.h"
#include "window/program_home.h"

namespace {

using namespace std::chrono_literals;

// Starts the program (no credential store on its bus: no token) and waits for the tooltip.
void expect_tooltip(ProgramHome& home, const std::string& tooltip, const std::string& status) {
  PrivateBus bus;
  ASSERT_TRUE(bus.up());
  TestWatcher tray(bus.address());
  ASSERT_TRUE(tray.serving());
  auto program = home.start(
      {}, {}, {{"ASAN_OPTIONS", "detect_leaks=0"}, {"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
  const auto item = tray.wait_for_item(kSafetyLimit);
  ASSERT_TRUE(item) << program->stderr_text();
  BusClient client(bus.address());
  TrayTooltip seen;
  EXPECT_TRUE(tray_tooltip_becomes(client, *item, tooltip, status, seen))
      << seen.text << " / " << seen.status;
  const int quit = tray_menu_id(client, *item, "Quit");
  ASSERT_GT(quit, 0);
  click_tray_menu(client, *item, quit);
  EXPECT_EQ(program->wait_for_exit(kSafetyLimit), 0) << program->stderr_text();
}

TEST(TrayStatusProgram, NotSignedInSaysSo) {
  ProgramHome home;
  expect_tooltip(home, "Kestrow: not signed in", "Active");
}

TEST(TrayStatusProgram, ASignOutByTheServiceIsStillToldAfterARestart) {
  ProgramHome home;
  {
    // What the sync job leaves behind after the service refused the token (a 401).
    ScopedEnv config_home("XDG_CONFIG_HOME", home.config_home().c_str());
    remember_service_sign_out();
  }
  ASSERT_TRUE(std::filesystem::exists(home.data_dir() / "signed_out.json"));
  expect_tooltip(home, "Kestrow: sign in again", "NeedsAttention");
}

}  // namespace
