// The tray icon on a bus of its own with a test tray: what the tray sees of it, what its clicks
// do, and a tray that is missing, appears later or goes away.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/frame_update.h"
#include "app/images.h"
#include "support/recording_ui.h"
#include "support/recording_window.h"
#include "support/temp_dir.h"
#include "support/test_bus.h"
#include "tray/tray_icon.h"

namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kRevealed{"show", "restore", "focus"};

// The program's side: a tray icon whose handlers drive a recorded window and a recorded quit.
class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_.up());
    ASSERT_TRUE(client_.connected());
  }

  std::unique_ptr<TrayIcon> make_tray(bool window_known = true) {
    TrayHost host;
    host.window = std::make_shared<WindowSlot>();
    if (window_known) host.window->find_main_window = [this] { return &window_; };
    host.ui = ui_;
    host.quit = [this] { ++quits_; };
    const Image logo = logo_image();
    host.icon_width = logo.width;
    host.icon_height = logo.height;
    host.icon_rgba = logo.rgba;
    return create_tray(std::move(host));
  }

  // The item's name as the program takes it on the bus.
  static std::string item_name() {
    return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  }

  PrivateBus bus_;
  ScopedEnv session_{"DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str()};
  BusClient client_{bus_.address()};
  std::shared_ptr<RecordingUi> ui_ = std::make_shared<RecordingUi>();
  RecordingWindow window_;
  int quits_ = 0;
};

TEST_F(TrayTest, RegistersWithTheTrayAndShowsTheLogoTheTooltipAndTheMenu) {
  TestWatcher watcher(bus_.address());
  ASSERT_TRUE(watcher.serving());
  auto tray = make_tray();
  const auto item = watcher.wait_for_item(kSafetyLimit);
  ASSERT_TRUE(item);
  EXPECT_EQ(*item, item_name());
  EXPECT_TRUE(eventually([&] { return tray->in_tray(); }, kSafetyLimit));

  // The logo as one 64 x 64 pixmap of ARGB32 in network byte order.
  GVariant* pixmaps = client_.property(*item, kTrayItem, kTrayItemInterface, "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 width = 0, height = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 64);
  gsize size = 0;
  const auto* argb = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  const Image logo = logo_image();
  ASSERT_EQ(size, logo.rgba.size());
  int mismatches = 0;
  for (std::size_t i = 0; i < size; i += 4) {
    const std::uint8_t* rgba = &logo.rgba[i];
    if (argb[i] != rgba[3] || argb[i + 1] != rgba[0] || argb[i + 2] != rgba[1] ||
        argb[i + 3] != rgba[2]) {
      ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);

  GVariant* tooltip = client_.property(*item, kTrayItem, kTrayItemInterface, "ToolTip");
  ASSERT_NE(tooltip, nullptr);
  const gchar* title = nullptr;
  g_variant_get(tooltip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  EXPECT_STREQ(title, "Kestrow: syncing your saves");
  g_variant_unref(tooltip);

  GVariant* status = client_.property(*item, kTrayItem, kTrayItemInterface, "Status");
  ASSERT_NE(status, nullptr);
  EXPECT_STREQ(g_variant_get_string(status, nullptr), "Active");
  g_variant_unref(status);

  // Before anything is known of the state: nothing to sync and no folder to open.
  const auto menu = read_tray_menu(client_, *item);
  struct Expected {
    const char* label;
    const char* type;
    bool enabled;
    std::size_t children;
  };
  const Expected expected[] = {{"Open Kestrow", "", true, 0},  {"Sync now", "", false, 0},
                               {"Pause syncing", "", true, 3}, {"Open saves folder", "", false, 0},
                               {"", "separator", false, 0},    {"Quit", "", true, 0}};
  ASSERT_EQ(menu.size(), std::size(expected));
  for (std::size_t i = 0; i < menu.size(); ++i) {
    EXPECT_EQ(menu[i].label, expected[i].label) << i;
    EXPECT_EQ(menu[i].type, expected[i].type) << i;
    if (menu[i].type.empty()) {
      EXPECT_EQ(menu[i].enabled, expected[i].enabled) << menu[i].label;
    }
    EXPECT_EQ(menu[i].children, expected[i].children) << menu[i].label;
  }
}

TEST_F(TrayTest, ClicksRunTheirHandlersOnTheCallingThreadAndOnlyTheRightOnes) {
  TestWatcher watcher(bus_.address());
  auto tray = make_tray();
  const auto item = watcher.wait_for_item(kSafetyLimit);
  ASSERT_TRUE(item);
  const int open = tray_menu_id(client_, *item, "Open Kestrow");
  const int quit = tray_menu_id(client_, *item, "Quit");
  ASSERT_GT(open, 0);
  ASSERT_GT(quit, 0);
  const int separator = read_tray_menu(client_, *item).at(1).id;

  struct Case {
    const char* what;
    std::function<bool()> click;
    std::vector<std::string> window_calls;
    int quits;
  };
  const Case cases[] = {
      {"left click", [&] { return call_tray_item(client_, *item, "Activate"); }, kRevealed, 0},
      {"Open Kestrow", [&] { return click_tray_menu(client_, *item, open); }, kRevealed, 0},
      {"Quit", [&] { return click_tray_menu(client_, *item, quit); }, {}, 1},
      {"middle click", [&] { return call_tray_item(client_, *item, "SecondaryActivate"); }, {}, 0},
      {"right click", [&] { return call_tray_item(client_, *item, "ContextMenu"); }, {}, 0},
      {"separator", [&] { return click_tray_menu(client_, *item, separator); }, {}, 0},
      {"hovering Quit", [&] { return click_tray_menu(client_, *item, quit, "hovered"); }, {}, 0},
  };
  for (const Case& c : cases) {
    window_.calls.clear();
    quits_ = 0;
    // The item answers only after it has queued the click, so the handler is waiting now; it
    // runs on this thread, the way the GUI loop runs it, and not before.
    ASSERT_TRUE(c.click()) << c.what;
    EXPECT_TRUE(window_.calls.empty()) << c.what;
    EXPECT_EQ(quits_, 0) << c.what;
    tray->run_handlers();
    EXPECT_EQ(window_.calls, c.window_calls) << c.what;
    EXPECT_EQ(quits_, c.quits) << c.what;
  }
}

TEST_F(TrayTest, AClickWakesTheGuiLoopAndWithoutAWindowOnlyRepaints) {
  TestWatcher watcher(bus_.address());
  auto tray = make_tray(false);
  const auto item = watcher.wait_for_item(kSafetyLimit);
  ASSERT_TRUE(item);
  const int before = ui_->repaints();
  ASSERT_TRUE(click_tray_menu(client_, *item, tray_menu_id(client_, *item, "Open Kestrow")));
  // The wake-up comes from the item's thread, before any handler ran.
  EXPECT_TRUE(ui_->wait_for_repaints(before + 1, kSafetyLimit));
  tray->run_handlers();
  EXPECT_EQ(ui_->repaints(), before + 2);
  EXPECT_TRUE(window_.calls.empty());
}

// The frame update's answer to a close request, with the window hidden (no drawing needed).
WindowRequest close_request(App& app) {
  return frame_update(app, FrameInput{true, true}).window;
}

TEST_F(TrayTest, WithoutATrayCloseEndsTheProgramATrayAppearingLaterGetsTheIconAndMayGoAgain) {
  TempHome home;
  App app;
  app.state = std::make_shared<SharedState>(AppState{});
  app.tray = make_tray();
  ASSERT_TRUE(app.state->lock()->config.close_to_tray);

  // The item is on the bus and has answered a call, so it has learnt that there is no tray.
  ASSERT_TRUE(client_.wait_for_owner(item_name(), kSafetyLimit));
  GVariant* title = client_.property(item_name(), kTrayItem, kTrayItemInterface, "Title");
  ASSERT_NE(title, nullptr);
  g_variant_unref(title);
  EXPECT_FALSE(app.tray->in_tray());
  EXPECT_EQ(close_request(app), WindowRequest::Close);

  // The tray is switched on: the icon registers with it, and closing hides the window there.
  auto watcher = std::make_unique<TestWatcher>(bus_.address());
  ASSERT_TRUE(watcher->wait_for_item(kSafetyLimit));
  ASSERT_TRUE(eventually([&] { return app.tray->in_tray(); }, kSafetyLimit));
  EXPECT_EQ(close_request(app), WindowRequest::Hide);

  // The tray goes away: the program keeps working, without it.
  watcher.reset();
  ASSERT_TRUE(eventually([&] { return !app.tray->in_tray(); }, kSafetyLimit));
  EXPECT_EQ(close_request(app), WindowRequest::Close);
  ASSERT_TRUE(call_tray_item(client_, item_name(), "Activate"));
  app.tray->run_handlers();
  EXPECT_EQ(window_.calls, kRevealed);

  // And a tray that comes back gets the icon again.
  watcher = std::make_unique<TestWatcher>(bus_.address());
  EXPECT_EQ(watcher->wait_for_item(kSafetyLimit), item_name());
  EXPECT_TRUE(eventually([&] { return app.tray->in_tray(); }, kSafetyLimit));
}

TEST(TrayWithoutBus, TheProgramRunsWithoutATrayAndTheIconStopsCleanly) {
  TempDir dir;
  ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "none").string()).c_str());
  TrayHost host;
  host.window = std::make_shared<WindowSlot>();
  host.ui = std::make_shared<RecordingUi>();
  auto tray = create_tray(std::move(host));
  EXPECT_FALSE(tray->in_tray());
  tray.reset();  // joins the icon's thread, which found no bus
}

}  // namespace
