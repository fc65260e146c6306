// The real program under GNOME's high-contrast setting, turned on before it starts and off again
// while it runs: white on black with a yellow accent, then its own colours again.

#include <gtest/gtest.h>

#include "window/picture.h"
#include "window/program_home.h"
#include "window/snapshots.h"

namespace {

using namespace window_test;

constexpr const char* kHighContrastOn = "[org/gnome/desktop/a11y/interface]\nhigh-contrast=true\n";
constexpr const char* kHighContrastOff =
    "[org/gnome/desktop/a11y/interface]\nhigh-contrast=false\n";

// The colours of the sign-in screen: the central panel's fill and the fill of the accent button
// beside its text.
struct Look {
  Rgb panel, button;
};

Look look_of(const std::vector<Item>& items, const Picture& picture) {
  Look look;
  const Item* button = nullptr;
  for (const Item& item : items) {
    if (item.text.rfind("Sign in with ", 0) == 0) button = &item;
  }
  if (button == nullptr || picture.width == 0) return look;
  look.panel = picture.at(5, picture.height - 5);
  look.button =
      picture.at(static_cast<int>(button->min_x) + 3, static_cast<int>(button->centre_y()));
  return look;
}

// The accent line under the top bar: a pixel of the colour in the window's middle column, above
// anything of the central panel's content.
bool accent_line(const Picture& picture, Rgb accent) {
  for (int y = 0; y < 80 && y < picture.height; ++y) {
    if (near(picture.at(picture.width / 2, y), accent, 4)) return true;
  }
  return false;
}

TEST(Window, FollowsGnomesHighContrastTurnedOnAndOffWhileRunning) {
  ProgramHome home;
  Snapshots snapshots(home.home() / "snapshots");
  ChildProcess::EnvChanges env = home.gnome_settings(kHighContrastOn);
  env["KESTROW_SNAPSHOT_DIR"] = snapshots.dir().string();
  auto program = home.start({}, {}, env);
  ASSERT_TRUE(program->started());

  const auto shows = [&](const Palette& palette) {
    return [&palette, &snapshots](const std::vector<Item>& items) {
      const Look look = look_of(items, load_png(snapshots.picture()));
      return near(look.panel, palette.panel_bg) && near(look.button, palette.accent, 4);
    };
  };
  auto items = snapshots.until(shows(kHighContrastPalette));
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  Look look = look_of(items, load_png(snapshots.picture()));
  EXPECT_TRUE(near(look.panel, Rgb{0, 0, 0}));
  EXPECT_TRUE(accent_line(load_png(snapshots.picture()), kHighContrastPalette.accent));
  fs::copy_file(snapshots.picture(), ProgramHome::artifact("window-high-contrast.png"),
                fs::copy_options::overwrite_existing);

  // Turned off while the program runs: its own colours come back without a restart.
  home.gnome_settings(kHighContrastOff);
  items = snapshots.until(shows(kStandardPalette));
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  EXPECT_TRUE(accent_line(load_png(snapshots.picture()), kStandardPalette.accent));

  // And on again.
  home.gnome_settings(kHighContrastOn);
  EXPECT_FALSE(snapshots.until(shows(kHighContrastPalette)).empty()) << snapshots.last_texts();
  program->terminate();
}

}  // namespace
