// The real program with a test tray on a bus of its own: "Quit" in the tray menu.

#include <gtest/gtest.h>

#include "support/test_bus.h"
#include "window/program_home.h"

namespace {

using namespace std::chrono_literals;

TEST(TrayProgram, QuitInTheMenuEndsTheProgramWithCode0) {
  PrivateBus bus;
  ASSERT_TRUE(bus.up());
  TestWatcher tray(bus.address());
  ASSERT_TRUE(tray.serving());
  ProgramHome home;
  // The graphics driver, unloaded at the end, leaves allocations that the leak check cannot name
  // and counts against the exit code; the exit code is what this run is about.
  auto program = home.start(
      {}, {}, {{"ASAN_OPTIONS", "detect_leaks=0"}, {"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
  const auto item = tray.wait_for_item(kSafetyLimit);
  ASSERT_TRUE(item) << program->stderr_text();
  ASSERT_TRUE(wait_for_file(home.frame_ran(), kSafetyLimit)) << program->stderr_text();

  BusClient client(bus.address());
  const int quit = tray_menu_id(client, *item, "Quit");
  ASSERT_GT(quit, 0);
  // The program may be gone before its answer is, so the call's outcome proves nothing.
  click_tray_menu(client, *item, quit);
  EXPECT_EQ(program->wait_for_exit(kSafetyLimit), 0) << program->stderr_text();
  // Nothing was written on the way out: no setting had changed.
  EXPECT_FALSE(std::filesystem::exists(home.data_dir() / "config.json"));
}

}  // namespace
