// The real program on displays of 100 % and 200 %: every size is in points, drawn twice as large
// at twice the scale. Named for the keyring lock: the program finds its token in the session's
// store.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "api/token_store.h"
#include "platform/credentials.h"
#include "support/devserver_process.h"
#include "window/program_home.h"
#include "window/scaled_display.h"
#include "window/snapshots.h"

namespace {

using namespace window_test;

constexpr const char* kToken = "scaling-token";

// What one start of the program shows of its home screen.
struct Measures {
  int window_width = 0, window_height = 0;
  float row_height = 0;          // the fill behind a career's row
  float body_line_height = 0;    // a save's name in its row, a body text
  float status_height = 0;       // the status line's text, also body
  float column_gap = 0;          // from the date's heading to the version's
  std::vector<std::string> cut;  // labels cut short with an ellipsis
};

Measures home_screen_at(int dpi, const fs::path& saves, const std::string& save_name,
                        const std::string& shot_name, double text_scaling = 1) {
  Measures measures;
  ScaledDisplay display(dpi);
  EXPECT_TRUE(display.up()) << display.log();
  if (!display.up()) return measures;

  ProgramHome home;
  home.write_config({{"games_dir", saves.string()}, {"consent_shown", true}});
  Snapshots snapshots(home.home() / "snapshots");
  ChildProcess::EnvChanges env = home.gnome_settings(
      "[org/gnome/desktop/interface]\ntext-scaling-factor=" + std::to_string(text_scaling) + "\n");
  env["DISPLAY"] = display.name();
  env["DBUS_SESSION_BUS_ADDRESS"] = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  env["KESTROW_SNAPSHOT_DIR"] = snapshots.dir().string();
  auto program = home.start({}, {}, env, KESTROW_AGAINST_DEVSERVER);
  const auto items = snapshots.until([&](const auto& items) {
    return find(items, "row") != nullptr && find(items, save_name) != nullptr &&
           find(items, "1 career to sync") != nullptr;
  });
  EXPECT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  if (items.empty()) return measures;
  fs::copy_file(snapshots.picture(), ProgramHome::artifact(shot_name),
                fs::copy_options::overwrite_existing);

  int channels = 0;
  stbi_info(snapshots.picture().c_str(), &measures.window_width, &measures.window_height,
            &channels);
  const Item* row = find(items, "row");
  measures.row_height = row->max_y - row->min_y;
  const Item* name = find(items, save_name);
  measures.body_line_height = name->max_y - name->min_y;
  const Item* status = find(items, "1 career to sync");
  measures.status_height = status->max_y - status->min_y;
  const Item* date = find(items, "In-game date");
  const Item* version = find(items, "Version");
  if (date != nullptr && version != nullptr) measures.column_gap = version->min_x - date->min_x;
  for (const Item& item : items) {
    if (item.cut) measures.cut.push_back(item.text);
  }
  program->terminate();
  return measures;
}

TEST(KeyringWindow, AtTwiceTheScaleTheWindowRowsAndTextAreTwiceAsLarge) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "needs the test session's keyring";
  TempDir work;
  const fs::path saves = work.path() / "games";
  ASSERT_TRUE(write_sample_saves(
      saves, {.careers = 1, .copies = 0, .size_mb = 1, .mtime = now_seconds() - 3600}));
  std::string save_name;
  for (const auto& entry : fs::directory_iterator(saves))
    save_name = entry.path().stem().string();  // rows show it without ".fm"
  ASSERT_FALSE(save_name.empty());

  DevServerProcess service({"--port", std::to_string(KESTROW_DEVSERVER_TEST_PORT), "--account",
                            std::string("scaler:") + kToken, "--log",
                            (work.path() / "service.log").string()});
  ASSERT_EQ(service.port(), KESTROW_DEVSERVER_TEST_PORT);
  // Where the program built against the stand-in service looks for its token.
  const platform::CredentialName credential =
      token_credential("http://127.0.0.1:" + std::to_string(KESTROW_DEVSERVER_TEST_PORT));
  ASSERT_EQ(platform::write_credential(credential, kToken), std::nullopt);

  const Measures normal = home_screen_at(0, saves, save_name, "window-scale-100.png");
  EXPECT_EQ(normal.window_width, 980);
  EXPECT_EQ(normal.window_height, 640);
  EXPECT_FLOAT_EQ(normal.row_height, 32);
  EXPECT_FLOAT_EQ(normal.body_line_height, 14);
  for (const auto& [dpi, scale] : {std::pair{144, 1.5f}, {192, 2.f}}) {
    SCOPED_TRACE(dpi);
    const Measures scaled =
        home_screen_at(dpi, saves, save_name, "window-scale-" + std::to_string(dpi) + ".png");
    EXPECT_EQ(scaled.window_width, scale * normal.window_width);
    EXPECT_EQ(scaled.window_height, scale * normal.window_height);
    EXPECT_FLOAT_EQ(scaled.row_height, scale * normal.row_height);
    // The body font is rasterised at the scaled size: its line is that much higher.
    EXPECT_FLOAT_EQ(scaled.body_line_height, scale * normal.body_line_height);
    EXPECT_FLOAT_EQ(scaled.status_height, scale * normal.status_height);
  }
  platform::delete_credential(credential);
}

TEST(KeyringWindow, AtTheSystemsTextSizeOf150PercentTextRowsAndColumnsGrowAndNothingIsCut) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "needs the test session's keyring";
  TempDir work;
  const fs::path saves = work.path() / "games";
  ASSERT_TRUE(write_sample_saves(
      saves, {.careers = 1, .copies = 0, .size_mb = 1, .mtime = now_seconds() - 3600}));
  std::string save_name;
  for (const auto& entry : fs::directory_iterator(saves))
    save_name = entry.path().stem().string();
  ASSERT_FALSE(save_name.empty());
  DevServerProcess service({"--port", std::to_string(KESTROW_DEVSERVER_TEST_PORT), "--account",
                            std::string("scaler:") + kToken, "--log",
                            (work.path() / "service.log").string()});
  ASSERT_EQ(service.port(), KESTROW_DEVSERVER_TEST_PORT);
  const platform::CredentialName credential =
      token_credential("http://127.0.0.1:" + std::to_string(KESTROW_DEVSERVER_TEST_PORT));
  ASSERT_EQ(platform::write_credential(credential, kToken), std::nullopt);

  const Measures normal = home_screen_at(0, saves, save_name, "window-text-100.png");
  const Measures larger = home_screen_at(0, saves, save_name, "window-text-150.png", 1.5);
  EXPECT_TRUE(normal.cut.empty()) << normal.cut.front();
  EXPECT_TRUE(larger.cut.empty()) << larger.cut.front();
  // The text, its rows and the table's columns grow; so does the window, across; the display's
  // scale does not change, so neither does its height.
  EXPECT_NEAR(larger.body_line_height, 1.5f * normal.body_line_height, 1);
  EXPECT_FLOAT_EQ(larger.row_height, 1.5f * normal.row_height);
  EXPECT_FLOAT_EQ(larger.column_gap, 1.5f * normal.column_gap);
  EXPECT_EQ(larger.window_width, 1470);
  EXPECT_EQ(larger.window_height, normal.window_height);
  platform::delete_credential(credential);
}

}  // namespace
