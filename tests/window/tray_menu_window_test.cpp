// The real program built against the stand-in service, with a test tray on the test session's
// bus and the tray's menu read and clicked as a tray does over dbusmenu: "Sync now", a pause of
// an hour that the window and the tooltip tell of and that a restart keeps, "Resume syncing" and
// "Open saves folder". Named for the keyring lock: the program reads its token from the session's
// store, and the tray on that bus is the test's alone while it holds the lock.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "api/token_store.h"
#include "platform/credentials.h"
#include "state/pause.h"
#include "support/devserver_process.h"
#include "support/test_bus.h"
#include "window/fake_opener.h"
#include "window/program_home.h"
#include "window/snapshots.h"

namespace {

using namespace window_test;

constexpr char kToken[] = "kst_tray-menu";

struct Entry {
  int id = 0;
  std::string label;
  bool enabled = false;
};

// The entries under one entry of the menu (0: the menu itself), as a tray reads a submenu.
std::vector<Entry> entries_under(BusClient& bus, const std::string& item, int parent) {
  std::vector<Entry> entries;
  const gchar* all[] = {nullptr};
  GVariant* reply = bus.call(item, "/MenuBar", kTrayMenuInterface, "GetLayout",
                             g_variant_new("(ii^as)", parent, 1, all));
  if (reply == nullptr) return entries;
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    Entry entry;
    GVariant* props = nullptr;
    g_variant_get(child, "(i@a{sv}av)", &entry.id, &props, nullptr);
    entry.label = string_in(props, "label");
    gboolean enabled = FALSE;
    entry.enabled = g_variant_lookup(props, "enabled", "b", &enabled) && enabled;
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
    entries.push_back(entry);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return entries;
}

std::optional<Entry> entry_named(const std::vector<Entry>& entries, const std::string& label) {
  for (const Entry& entry : entries) {
    if (entry.label == label) return entry;
  }
  return std::nullopt;
}

std::string tooltip_of(BusClient& bus, const std::string& item) {
  std::string text;
  if (GVariant* value = bus.property(item, kTrayItem, kTrayItemInterface, "ToolTip")) {
    const gchar* title = nullptr;
    g_variant_get(value, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
    text = title;
    g_variant_unref(value);
  }
  return text;
}

// One run of the program with its tray: the item on the bus, the menu and the tooltip.
class TrayRun {
 public:
  TrayRun(ProgramHome& home, const ChildProcess::EnvChanges& env, const fs::path& snapshots)
      : snapshots_(snapshots) {
    ChildProcess::EnvChanges all = env;
    all["KESTROW_SNAPSHOT_DIR"] = snapshots.string();
    program_ = home.start({}, {}, all, KESTROW_AGAINST_DEVSERVER);
    item_ = tray_.wait_for_item(kStepLimit);
  }

  bool up() const { return program_->started() && item_.has_value(); }
  ChildProcess& program() { return *program_; }
  Snapshots& snapshots() { return snapshots_; }
  std::string errors() const { return program_->stderr_text(); }

  // Waits until the top of the menu has an entry with that label and enabled state.
  std::optional<Entry> wait_for_entry(const std::string& label, bool enabled) {
    std::optional<Entry> found;
    eventually(
        [&] {
          found = entry_named(entries_under(bus_, *item_, 0), label);
          return found && found->enabled == enabled;
        },
        kStepLimit);
    return found && found->enabled == enabled ? found : std::nullopt;
  }

  bool wait_for_tooltip(const std::string& text) {
    return eventually([&] { return tooltip_of(bus_, *item_) == text; }, kStepLimit);
  }
  std::string tooltip() { return tooltip_of(bus_, *item_); }

  std::vector<Entry> submenu(int parent) { return entries_under(bus_, *item_, parent); }
  bool click(int id) { return click_tray_menu(bus_, *item_, id); }

  // "Quit" from the tray; the exit code. The answer to the click may be lost as the program
  // leaves the bus, so the exit is what tells.
  std::optional<int> quit() {
    const auto quit = wait_for_entry("Quit", true);
    if (!quit) return std::nullopt;
    click(quit->id);
    return program_->wait_for_exit(kStepLimit);
  }

 private:
  Snapshots snapshots_;
  TestWatcher tray_{std::getenv("DBUS_SESSION_BUS_ADDRESS")};
  BusClient bus_{std::getenv("DBUS_SESSION_BUS_ADDRESS")};
  std::unique_ptr<ChildProcess> program_;
  std::optional<std::string> item_;
};

std::uint64_t paused_until_in(const ProgramHome& home) {
  std::ifstream in(home.data_dir() / "config.json");
  const auto config = nlohmann::json::parse(in, nullptr, false);
  if (!config.is_object() || !config.contains("paused_until") ||
      !config["paused_until"].is_number_unsigned()) {
    return 0;
  }
  return config["paused_until"].get<std::uint64_t>();
}

TEST(KeyringTrayMenu, SyncNowPauseForAnHourAcrossARestartResumeAndOpenTheSavesFolder) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests need an X display (scripts/test)";
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "needs the test session's keyring";
  const std::string service_url = "http://127.0.0.1:" + std::to_string(KESTROW_DEVSERVER_TEST_PORT);
  const platform::CredentialName own = token_credential(service_url);
  ASSERT_EQ(platform::write_credential(own, kToken), std::nullopt);
  ProgramHome home;
  TempDir work;

  // Two careers written an hour ago; consent given, auto-sync off: only the menu syncs.
  const fs::path saves = work.path() / "games";
  ASSERT_TRUE(
      write_sample_saves(saves, {.careers = 2, .size_mb = 1, .mtime = now_seconds() - 3600}));
  home.write_config({{"games_dir", saves.string()}, {"consent_shown", true}});
  DevServerProcess service({"--port", std::to_string(KESTROW_DEVSERVER_TEST_PORT), "--account",
                            std::string("ana:") + kToken, "--log",
                            (work.path() / "service.log").string()});
  ASSERT_EQ(service.port(), KESTROW_DEVSERVER_TEST_PORT);

  // The opener the program hands folders to records them.
  const fs::path bin = work.path() / "bin";
  const fs::path opened = work.path() / "opened.txt";
  fake_opener(bin, opened);
  // The graphics driver, unloaded at the end, leaves allocations that the leak check cannot name
  // and counts against the exit code; the exit code after "Quit" is part of what is checked.
  const ChildProcess::EnvChanges env{
      {"ASAN_OPTIONS", "detect_leaks=0"},
      {"DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS")},
      {"PATH", bin.string() + ":" + std::getenv("PATH")}};

  {
    TrayRun run(home, env, work.path() / "snapshots-1");
    ASSERT_TRUE(run.up()) << run.errors();
    // Both careers known: "Sync now" syncs them.
    ASSERT_TRUE(run.wait_for_tooltip("Kestrow: 2 careers to sync"))
        << run.tooltip() << run.errors();
    auto sync_now = run.wait_for_entry("Sync now", true);
    ASSERT_TRUE(sync_now) << run.tooltip() << run.errors();
    ASSERT_TRUE(run.click(sync_now->id));
    EXPECT_TRUE(run.wait_for_tooltip("Kestrow: all careers synced")) << run.tooltip();
    EXPECT_TRUE(run.wait_for_entry("Sync now", false));

    // The game writes both saves again: they changed a second ago, and "Sync now" sends them at
    // once, without waiting for them to settle (auto-sync is off: nothing else would send them).
    for (const auto& save : fs::directory_iterator(saves))
      set_mtime(save.path(), now_seconds() - 1);
    sync_now = run.wait_for_entry("Sync now", true);
    ASSERT_TRUE(sync_now) << run.tooltip();
    ASSERT_TRUE(run.click(sync_now->id));
    EXPECT_TRUE(run.wait_for_tooltip("Kestrow: all careers synced")) << run.tooltip();

    // "Open saves folder" hands the chosen folder to the opener.
    const auto open_folder = run.wait_for_entry("Open saves folder", true);
    ASSERT_TRUE(open_folder);
    ASSERT_TRUE(run.click(open_folder->id));
    ASSERT_TRUE(wait_for_file(opened, kStepLimit));
    std::string folder;
    EXPECT_TRUE(eventually(
        [&] {
          std::ifstream in(opened);
          return std::getline(in, folder) && !folder.empty();
        },
        kStepLimit));
    EXPECT_EQ(fs::path(folder), saves);

    // "Pause syncing" / "For 1 hour".
    const auto pause = run.wait_for_entry("Pause syncing", true);
    ASSERT_TRUE(pause);
    const auto hour = entry_named(run.submenu(pause->id), "For 1 hour");
    ASSERT_TRUE(hour);
    const std::uint64_t asked = now_seconds();
    ASSERT_TRUE(run.click(hour->id));
    ASSERT_TRUE(run.wait_for_entry("Resume syncing", true)) << run.errors();
    std::uint64_t until = 0;
    EXPECT_TRUE(eventually([&] { return (until = paused_until_in(home)) != 0; }, kStepLimit));
    EXPECT_GE(until, asked + 3600);
    EXPECT_LE(until, now_seconds() + 3600);
    const std::string end = pause_end_text(until, now_seconds());
    EXPECT_TRUE(run.wait_for_tooltip("Kestrow: paused until " + end)) << run.tooltip();
    const auto items = run.snapshots().until(
        [&](const auto& items) { return find(items, "Paused until " + end) != nullptr; });
    EXPECT_FALSE(items.empty()) << run.snapshots().last_texts();
    EXPECT_NE(find(items, "Resume"), nullptr) << run.snapshots().last_texts();
    fs::copy_file(run.snapshots().picture(), ProgramHome::artifact("window-paused.png"),
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(run.quit(), 0) << run.errors();
  }

  {
    // A restart keeps the pause; "Resume syncing" ends it.
    TrayRun run(home, env, work.path() / "snapshots-2");
    ASSERT_TRUE(run.up()) << run.errors();
    const std::uint64_t until = paused_until_in(home);
    ASSERT_NE(until, 0u);
    EXPECT_TRUE(
        run.wait_for_tooltip("Kestrow: paused until " + pause_end_text(until, now_seconds())))
        << run.tooltip();
    const auto resume = run.wait_for_entry("Resume syncing", true);
    ASSERT_TRUE(resume);
    ASSERT_TRUE(run.click(resume->id));
    EXPECT_TRUE(run.wait_for_entry("Pause syncing", true));
    EXPECT_TRUE(run.wait_for_tooltip("Kestrow: all careers synced")) << run.tooltip();
    EXPECT_TRUE(eventually([&] { return paused_until_in(home) == 0; }, kStepLimit));
    EXPECT_EQ(run.quit(), 0) << run.errors();
  }
  platform::delete_credential(own);
}

}  // namespace
