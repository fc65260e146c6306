// The real program under an X display: what its first frame shows, and a second start.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/palette.h"
#include "support/test_bus.h"
#include "window/picture.h"
#include "window/program_home.h"
#include "window/x_input.h"

namespace {

using namespace std::chrono_literals;

using namespace window_test;

TEST(Window, StartsSignedOutWithTheBarGradientAccentLineAndPanel) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests need an X display (scripts/test)";
  ProgramHome home;
  const auto shot = ProgramHome::artifact("window-signed-out.png");
  auto program = home.start({}, shot);
  ASSERT_TRUE(program->started());
  ASSERT_TRUE(wait_for_file(shot, kSafetyLimit)) << program->stderr_text();
  EXPECT_TRUE(program->running());
  const Picture picture = load_png(shot);
  ASSERT_EQ(picture.width, 980);
  ASSERT_EQ(picture.height, 640);

  // Down the middle of the bar, where nothing but the gradient lies.
  const int x = picture.width / 2;
  int line_top = -1;
  for (int y = 0; y < 120; ++y) {
    if (near(picture.at(x, y), kStandardPalette.accent)) {
      line_top = y;
      break;
    }
  }
  ASSERT_GT(line_top, 30) << "no accent line under the bar";
  for (int y = line_top; y < line_top + 3; ++y)
    EXPECT_TRUE(near(picture.at(x, y), kStandardPalette.accent));
  EXPECT_TRUE(near(picture.at(x, line_top + 3), kStandardPalette.panel_bg));

  // The gradient runs from bar_top at the top edge to bar_bottom at the bottom edge.
  EXPECT_TRUE(near(picture.at(x, 0), kStandardPalette.bar_top, 1));
  EXPECT_TRUE(near(picture.at(x, line_top - 1), kStandardPalette.bar_bottom, 3));
  for (int y = 1; y < line_top; ++y) {
    EXPECT_LE(picture.at(x, y).b, picture.at(x, y - 1).b) << "at row " << y;
  }
  const Rgb middle = picture.at(x, line_top / 2);
  EXPECT_LT(middle.b, kStandardPalette.bar_top.b - 4);
  EXPECT_GT(middle.b, kStandardPalette.bar_bottom.b + 4);

  // The central panel fills the rest of the window.
  for (auto [px, py] : {std::pair{400, 300}, {5, 635}, {975, 635}, {975, line_top + 10}}) {
    EXPECT_TRUE(near(picture.at(px, py), kStandardPalette.panel_bg)) << px << "," << py;
  }
  // The logo sits at the left of the bar.
  EXPECT_TRUE(near(picture.at(14, line_top / 2 - 6), kStandardPalette.accent, 40));

  program->terminate();
}

// Whether a pixel is `colour` laid over the panel with at least half coverage, as the edges and
// stems of anti-aliased text are.
bool text_over_panel(Rgb pixel, Rgb colour) {
  const Rgb bg = kStandardPalette.panel_bg;
  const double coverage = double(pixel.g - bg.g) / (colour.g - bg.g);
  if (coverage < 0.5 || coverage > 1.01) return false;
  const auto mixed = [&](int b, int c) { return b + coverage * (c - b); };
  return std::abs(pixel.r - mixed(bg.r, colour.r)) <= 3 &&
         std::abs(pixel.b - mixed(bg.b, colour.b)) <= 3;
}

// The screens' texts go through the font atlas's texture: a texture read the wrong way tints the
// glyphs or hides them.
TEST(Window, TextShowsInItsOwnColour) {
  ProgramHome home;
  const auto shot = ProgramHome::artifact("window-text.png");
  auto program = home.start({}, shot);
  ASSERT_TRUE(wait_for_file(shot, kSafetyLimit)) << program->stderr_text();
  const Picture picture = load_png(shot);
  ASSERT_EQ(picture.width, 980);
  int panel_top = -1;  // under the bar and its accent line, where only the screen draws
  for (int y = 0; y < 120 && panel_top < 0; ++y) {
    if (near(picture.at(picture.width / 2, y), kStandardPalette.accent)) panel_top = y + 3;
  }
  ASSERT_GT(panel_top, 0) << "no accent line under the bar";
  int text_pixels = 0;
  for (int y = panel_top; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const Rgb c = picture.at(x, y);
      if (text_over_panel(c, kStandardPalette.text) ||
          text_over_panel(c, kStandardPalette.strong_text)) {
        ++text_pixels;
      }
    }
  }
  EXPECT_GE(text_pixels, 10);
  program->terminate();
}

// Desktops group a window with its launcher by the window's class: the installed desktop entry's
// StartupWMClass must name it.
TEST(Window, ItsClassIsTheDesktopEntrysStartupWMClass) {
  std::string startup_class;
  std::ifstream entry(std::filesystem::path(KESTROW_SOURCE_DIR) /
                      "packaging/linux/app.kestrow.Kestrow.desktop");
  for (std::string line; std::getline(entry, line);) {
    if (line.rfind("StartupWMClass=", 0) == 0) startup_class = line.substr(15);
  }
  ASSERT_FALSE(startup_class.empty()) << "the desktop entry names no StartupWMClass";

  ProgramHome home;
  const auto shot = ProgramHome::artifact("window-class.png");
  auto program = home.start({}, shot);
  ASSERT_TRUE(wait_for_file(shot, kSafetyLimit)) << program->stderr_text();
  XInput x;
  ASSERT_TRUE(x.connected());
  ASSERT_TRUE(x.find_window("Kestrow", program->pid()));
  EXPECT_EQ(x.window_class(), startup_class);
  program->terminate();
}

TEST(Window, ASecondStartRevealsTheFirstWindowAndExits) {
  ProgramHome home;
  const auto shot = ProgramHome::artifact("window-revealed.png");
  auto first = home.start({"--minimized"}, shot);
  ASSERT_TRUE(wait_for_file(home.frame_ran(), kSafetyLimit)) << first->stderr_text();
  // Hidden in the tray, the first instance runs its frames but draws nothing.
  ASSERT_TRUE(first->running()) << first->stderr_text();
  EXPECT_FALSE(std::filesystem::exists(shot));

  auto second = home.start({"--minimized"});
  EXPECT_EQ(second->wait_for_exit(kSafetyLimit), 0) << second->stderr_text();
  EXPECT_TRUE(wait_for_file(shot, kSafetyLimit)) << "the first window was not shown";
  EXPECT_TRUE(first->running());
  first->terminate();
}

TEST(Window, ALeftClickOnTheTrayIconShowsTheHiddenWindow) {
  PrivateBus bus;
  ASSERT_TRUE(bus.up());
  TestWatcher tray(bus.address());
  ASSERT_TRUE(tray.serving());
  ProgramHome home;
  const auto shot = ProgramHome::artifact("window-tray-revealed.png");
  auto program = home.start({"--minimized"}, shot, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
  const auto item = tray.wait_for_item(kSafetyLimit);
  ASSERT_TRUE(item) << program->stderr_text();
  ASSERT_TRUE(wait_for_file(home.frame_ran(), kSafetyLimit)) << program->stderr_text();
  EXPECT_FALSE(std::filesystem::exists(shot));

  BusClient client(bus.address());
  ASSERT_TRUE(call_tray_item(client, *item, "Activate"));
  EXPECT_TRUE(wait_for_file(shot, kSafetyLimit)) << "the window was not shown";
  EXPECT_TRUE(program->running());
  program->terminate();
}

TEST(CommandLine, WithoutADisplayTheProgramSaysWhyAndExits1) {
  ProgramHome home;
  auto program = home.start({}, {}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
  EXPECT_EQ(program->wait_for_exit(kSafetyLimit), 1);
  const std::string text = program->stderr_text();
  ASSERT_GT(text.size(), std::string("Error: \n").size()) << text;
  EXPECT_EQ(text.rfind("Error: ", 0), 0u) << text;
  EXPECT_EQ(text.back(), '\n');
}

TEST(CommandLine, PurgeAloneStartsNormallyAndDeletesNothing) {
  ProgramHome home;
  write_file(home.data_dir() / "config.json", "{\n  \"auto_sync\": false\n}");
  write_file(home.autostart_entry(), "[Desktop Entry]\n");
  const auto shot = ProgramHome::artifact("window-purge-alone.png");
  auto program = home.start({"--purge"}, shot);
  ASSERT_TRUE(wait_for_file(shot, kSafetyLimit)) << program->stderr_text();
  program->terminate();
  EXPECT_TRUE(std::filesystem::exists(home.data_dir() / "config.json"));
  EXPECT_TRUE(std::filesystem::exists(home.autostart_entry()));
}

TEST(CommandLine, UninstallWithPurgeRemovesTheEntryAndTheDataFolder) {
  ProgramHome home;
  write_file(home.data_dir() / "config.json", "{}");
  write_file(home.data_dir() / "cache.json", "{}");
  write_file(home.autostart_entry(), "[Desktop Entry]\n");
  auto program = home.start({"--purge", "--uninstall"});
  EXPECT_EQ(program->wait_for_exit(kSafetyLimit), 0) << program->stderr_text();
  EXPECT_FALSE(std::filesystem::exists(home.data_dir()));
  EXPECT_FALSE(std::filesystem::exists(home.autostart_entry()));
}

TEST(CommandLine, UninstallWithPurgeAndNothingToRemoveExits0) {
  ProgramHome home;
  auto program = home.start({"--uninstall", "--purge"});
  EXPECT_EQ(program->wait_for_exit(kSafetyLimit), 0) << program->stderr_text();
  EXPECT_FALSE(std::filesystem::exists(home.data_dir()));
  // A maintenance run takes no lock and opens no window.
  EXPECT_FALSE(std::filesystem::exists(home.socket()));
}

TEST(CommandLine, UninstallLeavesARunningInstanceAlone) {
  ProgramHome home;
  write_file(home.autostart_entry(), "[Desktop Entry]\n");
  auto running = home.start({"--minimized"});
  ASSERT_TRUE(wait_for_file(home.frame_ran(), kSafetyLimit)) << running->stderr_text();
  auto uninstall = home.start({"--uninstall"});
  EXPECT_EQ(uninstall->wait_for_exit(kSafetyLimit), 0);
  EXPECT_FALSE(std::filesystem::exists(home.autostart_entry()));
  EXPECT_TRUE(running->running()) << running->stderr_text();
  EXPECT_TRUE(std::filesystem::exists(home.socket()));
  // It still holds the lock: a later start hands over to it.
  auto again = home.start({});
  EXPECT_EQ(again->wait_for_exit(kSafetyLimit), 0);
  running->terminate();
}

}  // namespace
