// The settings window of the real program under an X display: the startup switch writes and
// removes the entry that starts the program with the desktop session.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/linux/autostart_entry.h"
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
  const auto ticked = [&](bool on) {
    return [&box, on](const std::vector<Item>& items) {
      const Item* item = find(items, box);
      return item != nullptr && item->checked == on;
    };
  };
  auto items = snapshots.until([&](const auto& items) { return find(items, glyph) != nullptr; });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  ASSERT_TRUE(input.find_window("Kestrow", program->pid()));
  items = click_until(input, snapshots, glyph, ticked(false));
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();

  items = click_until(input, snapshots, box, ticked(true));
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  // The entry starts this very binary, hidden in the tray; the choice is kept in config.json.
  EXPECT_EQ(read_file(home.autostart_entry()),
            platform::autostart_entry(std::filesystem::canonical(KESTROW_EXECUTABLE).string()));
  EXPECT_TRUE(wait_for_file_text(home.data_dir() / "config.json", "\"start_with_windows\": true",
                                 kStepLimit));

  items = click_until(input, snapshots, box, ticked(false));
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  EXPECT_FALSE(std::filesystem::exists(home.autostart_entry()));
  EXPECT_TRUE(wait_for_file_text(home.data_dir() / "config.json", "\"start_with_windows\": false",
                                 kStepLimit));
  EXPECT_TRUE(program->running());
}

}  // namespace
