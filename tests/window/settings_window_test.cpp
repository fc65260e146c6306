// The settings window of the real program under an X display: the startup switch writes and
// removes the entry that starts the program with the desktop session.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/linux/autostart_entry.h"
#include "support/test_bus.h"
#include "window/program_home.h"
#include "window/snapshots.h"
#include "window/x_input.h"

namespace {

using namespace window_test;

TEST(SettingsWindow, TheStartupSwitchWritesAndRemovesTheAutostartEntry) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests need an X display (scripts/test)";
  ProgramHome home;
  TempDir work;
  Snapshots snapshots(work.path() / "snapshots");
  auto program = home.start({}, {}, {{"KESTROW_SNAPSHOT_DIR", snapshots.dir().string()}});
  ASSERT_TRUE(program->started());
  XInput input;
  ASSERT_TRUE(input.connected());

  const std::string glyph = "\u2699";
  const std::string box = "Start with Windows (in the tray)";
  auto items = snapshots.until([&](const auto& items) { return find(items, glyph) != nullptr; });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  ASSERT_TRUE(input.find_window("Kestrow", program->pid()));
  input.click(find(items, glyph)->centre_x(), find(items, glyph)->centre_y());

  items = snapshots.until([&](const auto& items) { return find(items, box) != nullptr; });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  input.click(find(items, box)->centre_x(), find(items, box)->centre_y());
  ASSERT_TRUE(wait_for_file(home.autostart_entry(), kStepLimit)) << program->stderr_text();
  // The entry starts this very binary, hidden in the tray.
  EXPECT_EQ(read_file(home.autostart_entry()),
            platform::autostart_entry(std::filesystem::canonical(KESTROW_EXECUTABLE).string()));
  EXPECT_TRUE(eventually(
      [&] {
        return read_file(home.data_dir() / "config.json").find("\"start_with_windows\": true") !=
               std::string::npos;
      },
      kStepLimit));

  items = snapshots.until([&](const auto& items) { return find(items, box) != nullptr; });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts();
  input.click(find(items, box)->centre_x(), find(items, box)->centre_y());
  EXPECT_TRUE(
      eventually([&] { return !std::filesystem::exists(home.autostart_entry()); }, kStepLimit));
  EXPECT_TRUE(eventually(
      [&] {
        return read_file(home.data_dir() / "config.json").find("\"start_with_windows\": false") !=
               std::string::npos;
      },
      kStepLimit));
  EXPECT_TRUE(program->running());
}

}  // namespace
