// The tray saying how things stand, on a bus of its own: a test tray, the test notification
// service, and a listener for what the item tells trays. The icon, the watch and the
// state are the program's own; the clock is the test's.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/images.h"
#include "support/bus_peers.h"
#include "support/manual_clock.h"
#include "support/recording_ui.h"
#include "support/recording_window.h"
#include "support/temp_dir.h"
#include "support/test_bus.h"
#include "tray/tray_icon.h"
#include "tray/tray_watch.h"

namespace {

using namespace std::chrono_literals;

// The amber of the dot, as the item's ARGB pixmap carries it, at the dot's centre.
bool dot_in_pixmap(GVariant* pixmaps) {
  if (pixmaps == nullptr || g_variant_n_children(pixmaps) != 1) return false;
  gint32 width = 0, height = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  gsize size = 0;
  const auto* argb = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  const Image dotted = with_attention_dot(logo_image());
  // The centre of the dot in the lower right corner: where the two pictures differ most.
  const std::size_t at = (static_cast<std::size_t>(height - 14) * width + (width - 14)) * 4;
  const bool dotted_there = size == dotted.rgba.size() && argb[at + 1] == dotted.rgba[at] &&
                            argb[at + 2] == dotted.rgba[at + 1] &&
                            argb[at + 3] == dotted.rgba[at + 2];
  g_variant_unref(bytes);
  return dotted_there;
}

class TrayWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_.up());
    ASSERT_TRUE(client_.connected());
    ASSERT_TRUE(tray_.serving());
  }
  void TearDown() override {
    watch_ = {};
    icon_.reset();
  }

  // The program's side: the icon with its handlers, and the watch that keeps it up to date.
  void start(AppState initial) {
    state_ = std::make_shared<SharedState>(std::move(initial));
    TrayHost host;
    host.window = std::make_shared<WindowSlot>();
    host.window->find_main_window = [this] { return &window_; };
    host.ui = ui_;
    const Image logo = logo_image();
    host.icon_width = logo.width;
    host.icon_height = logo.height;
    host.icon_rgba = logo.rgba;
    host.attention_rgba = with_attention_dot(logo).rgba;
    icon_ = create_tray(std::move(host));
    auto [look_again, requests] = make_queue<LookAgain>();
    look_again_ = look_again;
    watch_ = TrayWatch(
        TrayWatchParts{state_, icon_.get(), clock_.source(), [this] { return in_front_.load(); },
                       clock_.queue_wait<LookAgain>()},
        look_again, std::move(requests));
    item_ = tray_.wait_for_item(kSafetyLimit).value_or("");
    ASSERT_FALSE(item_.empty());
  }

  // Changes the state as a job would, then asks for a look as its repaint request does.
  template <typename Change>
  void change(Change&& what) {
    what(*state_->lock());
    look_again_.send(LookAgain{});
  }

  std::string property_text(const char* name, bool tooltip = false) {
    GVariant* value = client_.property(item_, kTrayItem, kTrayItemInterface, name);
    if (value == nullptr) return "";
    const gchar* text = nullptr;
    if (tooltip) {
      g_variant_get(value, "(&s@a(iiay)&s&s)", nullptr, nullptr, &text, nullptr);
    } else {
      text = g_variant_get_string(value, nullptr);
    }
    std::string result = text;
    g_variant_unref(value);
    return result;
  }
  bool shows(const std::string& tooltip) {
    return eventually([&] { return property_text("ToolTip", true) == tooltip; }, kSafetyLimit);
  }

  PrivateBus bus_;
  ScopedEnv session_{"DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str()};
  BusClient client_{bus_.address()};
  TestWatcher tray_{bus_.address()};
  ManualClock clock_;
  std::shared_ptr<RecordingUi> ui_ = std::make_shared<RecordingUi>();
  RecordingWindow window_;
  std::atomic<bool> in_front_{false};
  SharedStatePtr state_;
  std::unique_ptr<TrayIcon> icon_;
  Sender<LookAgain> look_again_;
  TrayWatch watch_;
  std::string item_;
};

AppState signed_in() {
  AppState state;
  state.token = "tok";
  state.account = nlohmann::json{{"username", "sam"}};
  state.folders = {"/games"};
  return state;
}

void signed_out_by_service(AppState& state) {
  sign_out(state, "You were signed out. Sign in again.");
}

const char* const kSignedOutText = "Kestrow signed you out. Open Kestrow to sign in again.";

TEST_F(TrayWatchTest, TheItemsTooltipStatusAndIconFollowTheState) {
  TestNotifications notifications(bus_.address());
  ItemSignals signals(bus_.address());
  start(signed_in());
  EXPECT_TRUE(shows("Kestrow: all careers synced"));
  EXPECT_EQ(property_text("Status"), "Active");

  change([](AppState& s) { s.summarize_pending.insert("/games/Lyon.fm"); });
  EXPECT_TRUE(shows("Kestrow: syncing 1 career"));
  EXPECT_TRUE(eventually([&] { return signals.saw("NewToolTip"); }, kSafetyLimit));
  EXPECT_EQ(property_text("Status"), "Active");
  GVariant* pixmap = client_.property(item_, kTrayItem, kTrayItemInterface, "IconPixmap");
  EXPECT_FALSE(dot_in_pixmap(pixmap));
  g_variant_unref(pixmap);

  signals.clear();
  change(signed_out_by_service);
  EXPECT_TRUE(shows("Kestrow: sign in again"));
  EXPECT_TRUE(eventually([&] { return signals.saw("NewStatus NeedsAttention"); }, kSafetyLimit));
  EXPECT_TRUE(signals.saw("NewIcon"));
  EXPECT_EQ(property_text("Status"), "NeedsAttention");
  pixmap = client_.property(item_, kTrayItem, kTrayItemInterface, "IconPixmap");
  EXPECT_TRUE(dot_in_pixmap(pixmap));
  g_variant_unref(pixmap);

  // Signed in again: the dot goes.
  signals.clear();
  change([](AppState& s) {
    s.token = "new";
    s.account = nlohmann::json::object();
    s.summarize_pending.clear();
  });
  EXPECT_TRUE(shows("Kestrow: all careers synced"));
  EXPECT_TRUE(eventually([&] { return signals.saw("NewStatus Active"); }, kSafetyLimit));
  pixmap = client_.property(item_, kTrayItem, kTrayItemInterface, "IconPixmap");
  EXPECT_FALSE(dot_in_pixmap(pixmap));
  g_variant_unref(pixmap);
}

TEST_F(TrayWatchTest, TimeAloneTurnsAnUnansweredAccountIntoAttention) {
  AppState waiting = signed_in();
  waiting.account.reset();
  start(std::move(waiting));
  EXPECT_TRUE(shows("Kestrow: connecting\u2026"));
  ASSERT_TRUE(clock_.wait_for_waits(1));
  clock_.advance(30min);
  EXPECT_TRUE(shows("Kestrow: sign in again"));
  EXPECT_EQ(property_text("Status"), "NeedsAttention");
}

// A career whose latest save has failed to sync, first seen by the watch at once.
void failing_lyon(AppState& s) {
  s.saves.push_back(SaveFile{"/games/Lyon.fm", "Lyon", 10, 20});
  FileEntry& entry = s.cache.entry(cache_key(std::filesystem::path("/games/Lyon.fm")));
  entry.size = 10;
  entry.mtime = 20;
  entry.error = "Network: timed out";
}

bool about_lyon(const Notification& shown) {
  return shown.body.rfind("Kestrow could not sync Lyon since ", 0) == 0;
}

TEST_F(TrayWatchTest, OneNotificationPerCauseAndItsClickRevealsTheWindow) {
  TestNotifications notifications(bus_.address());
  AppState initial = signed_in();
  failing_lyon(initial);
  start(std::move(initial));
  EXPECT_TRUE(shows("Kestrow: 1 save could not be read"));  // read: the failure counts from now

  change(signed_out_by_service);
  ASSERT_TRUE(eventually([&] { return notifications.count() == 1; }, kSafetyLimit));
  const Notification first = notifications.shown().front();
  EXPECT_EQ(first.app_name, "Kestrow");
  EXPECT_EQ(first.summary, "Kestrow");
  EXPECT_EQ(first.body, kSignedOutText);
  ASSERT_GE(first.actions.size(), 2u);
  EXPECT_EQ(first.actions[0], "default");

  // More changes while the cause lasts tell nothing new; the save failing for a day is a cause
  // of its own, so the next notification the service sees (they arrive in order) is about it.
  change([](AppState& s) { s.summarize_pending.insert("/games/Lyon.fm"); });
  change([](AppState& s) { s.summarize_pending.clear(); });
  clock_.advance(24h);
  ASSERT_TRUE(eventually([&] { return notifications.count() >= 2; }, kSafetyLimit));
  EXPECT_TRUE(about_lyon(notifications.shown()[1])) << notifications.shown()[1].body;
  EXPECT_EQ(notifications.count(), 2u);

  // Clicking a notification brings the window back, on the GUI thread's next run of handlers.
  const int repaints = ui_->repaints();
  notifications.click(1);
  ASSERT_TRUE(ui_->wait_for_repaints(repaints + 1, kSafetyLimit));
  icon_->run_handlers();
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"show", "restore", "focus"}));

  // Another action of a notification, or another program's notification, does nothing.
  window_.calls.clear();
  notifications.click(1, "dismiss-all");
  notifications.click(77);
  // Both signals are on their way before this one; its repaint shows they have been handled.
  const int before_last = ui_->repaints();
  notifications.click(2);
  ASSERT_TRUE(ui_->wait_for_repaints(before_last + 1, kSafetyLimit));
  icon_->run_handlers();
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"show", "restore", "focus"}));
  // One wake-up for the click and one from the window brought back: no others were seen.
  EXPECT_EQ(ui_->repaints(), before_last + 2);
}

TEST_F(TrayWatchTest, NothingIsNotifiedWithTheSettingOffOrWhileThePlayerLooks) {
  TestNotifications notifications(bus_.address());
  AppState quiet = signed_in();
  quiet.config.notify_problems = false;
  start(std::move(quiet));
  change(signed_out_by_service);
  EXPECT_TRUE(shows("Kestrow: sign in again"));

  // With the window visible and focused the player sees it there.
  in_front_ = true;
  change([](AppState& s) {
    s.config.notify_problems = true;
    s.token = "new";
    s.account = nlohmann::json::object();
  });
  EXPECT_TRUE(shows("Kestrow: all careers synced"));
  change(signed_out_by_service);
  EXPECT_TRUE(shows("Kestrow: sign in again"));

  // The first notification the service ever sees (they arrive in order) is the one for the cause
  // after those.
  in_front_ = false;
  change([](AppState& s) {
    s.token = "again";
    s.account = nlohmann::json::object();
    failing_lyon(s);
    s.summarize_pending.insert("/games/Other.fm");
  });
  EXPECT_TRUE(shows("Kestrow: syncing 1 career"));  // read: the failure counts from now
  clock_.advance(24h);
  ASSERT_TRUE(eventually([&] { return notifications.count() >= 1; }, kSafetyLimit));
  EXPECT_TRUE(about_lyon(notifications.shown().front())) << notifications.shown().front().body;
  EXPECT_EQ(notifications.count(), 1u);
}

TEST_F(TrayWatchTest, WithoutANotificationServiceTheTrayCarriesOn) {
  start(signed_in());
  change(signed_out_by_service);
  EXPECT_TRUE(shows("Kestrow: sign in again"));
  change([](AppState& s) {
    s.token = "new";
    s.account = nlohmann::json::object();
  });
  EXPECT_TRUE(shows("Kestrow: all careers synced"));
  EXPECT_TRUE(eventually([&] { return icon_->in_tray(); }, kSafetyLimit));
}

// Names in a notification come from outside (a club from the save, a file name): a notification
// service that reads markup gets them escaped, so they show as written.
TEST_F(TrayWatchTest, NamesInANotificationReachTheServiceAsPlainText) {
  TestNotifications notifications(bus_.address());
  AppState initial = signed_in();
  const char* club = R"(<b>Ajax</b> & <a href="x">Co</a>)";
  initial.saves.push_back(SaveFile{"/games/Ajax.fm", "Ajax", 10, 20});
  FileEntry& entry = initial.cache.entry(cache_key(std::filesystem::path("/games/Ajax.fm")));
  entry.size = 10;
  entry.mtime = 20;
  entry.summary = nlohmann::json{{"humans", {{{"club", club}}}}};
  entry.error = "Network: timed out";
  entry.error_since = clock_.wall_seconds() - 25 * 3600;  // failed a day ago, before a restart
  start(std::move(initial));
  EXPECT_TRUE(shows("Kestrow: 1 save needs attention"));
  ASSERT_TRUE(eventually([&] { return notifications.count() == 1; }, kSafetyLimit));
  const std::string body = notifications.shown().front().body;
  EXPECT_EQ(body.rfind("Kestrow could not sync &lt;b&gt;Ajax&lt;/b&gt; &amp; &lt;a "
                       "href=&quot;x&quot;&gt;Co&lt;/a&gt; since ",
                       0),
            0u)
      << body;
}

// A pause shows in the tooltip and as "Resume syncing" in the menu, and both end by themselves at
// the pause's time on the clock; a folder that goes turns "Open saves folder" off.
TEST_F(TrayWatchTest, APauseEndsByItselfAndTheMenuFollowsTheState) {
  ScopedEnv zone("TZ", "UTC");
  tzset();
  ItemSignals signals(bus_.address(), kTrayMenuInterface, "/MenuBar");
  TempDir games;
  AppState state = signed_in();
  state.config.games_dir = games.path();
  state.config.paused_until = clock_.wall_seconds() + 3600;
  start(std::move(state));
  EXPECT_TRUE(shows("Kestrow: paused until 23:13"));  // the clock starts at 22:13 UTC
  const auto labels = [&] {
    std::vector<std::string> seen;
    for (const MenuEntry& entry : read_tray_menu(client_, item_))
      seen.push_back(entry.label + (entry.enabled || entry.type == "separator" ? "" : " (off)"));
    return seen;
  };
  const std::vector<std::string> paused{
      "Open Kestrow", "Sync now (off)", "Resume syncing", "Open saves folder", "", "Quit"};
  EXPECT_TRUE(eventually([&] { return labels() == paused; }, kSafetyLimit));
  // The layout's revision: a new one for each new layout, the same when only properties change.
  const auto revision = [&] {
    guint32 number = 0;
    const gchar* all[] = {nullptr};
    if (GVariant* reply = client_.call(item_, "/MenuBar", kTrayMenuInterface, "GetLayout",
                                       g_variant_new("(ii^as)", 0, 0, all))) {
      g_variant_get(reply, "(u(ia{sv}av))", &number, nullptr, nullptr, nullptr);
      g_variant_unref(reply);
    }
    return number;
  };
  const guint32 paused_revision = revision();

  // An hour on: nothing else changed, and the pause is over.
  signals.clear();
  clock_.advance(3600s);
  EXPECT_TRUE(shows("Kestrow: all careers synced"));
  const std::vector<std::string> not_paused{
      "Open Kestrow", "Sync now (off)", "Pause syncing", "Open saves folder", "", "Quit"};
  EXPECT_TRUE(eventually([&] { return labels() == not_paused; }, kSafetyLimit));
  EXPECT_TRUE(eventually([&] { return signals.saw("LayoutUpdated"); }, kSafetyLimit));
  const guint32 not_paused_revision = revision();
  EXPECT_GT(not_paused_revision, paused_revision);

  // The folder goes: the entry stays where it is, disabled, and trays hear of that one property.
  signals.clear();
  std::filesystem::remove_all(games.path());
  change([](AppState&) {});
  const std::vector<std::string> no_folder{
      "Open Kestrow", "Sync now (off)", "Pause syncing", "Open saves folder (off)", "", "Quit"};
  EXPECT_TRUE(eventually([&] { return labels() == no_folder; }, kSafetyLimit));
  EXPECT_TRUE(eventually([&] { return signals.saw("ItemsPropertiesUpdated"); }, kSafetyLimit));
  EXPECT_EQ(revision(), not_paused_revision);
}

}  // namespace
