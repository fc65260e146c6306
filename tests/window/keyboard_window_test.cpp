// The real program driven by the keyboard alone, through the X server as a user's keys arrive
// (xdotool): the device sign-in, auto-sync turned on in the settings with the consent question
// answered, the settings closed, and one save synced; the focus ring as the picture shows it.
// Named for the keyring lock: the program keeps its token in the session's store.

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "api/token_store.h"
#include "platform/credentials.h"
#include "support/devserver_process.h"
#include "window/fake_opener.h"
#include "window/picture.h"
#include "window/program_home.h"
#include "window/snapshots.h"

namespace {

using namespace window_test;

// Runs an xdotool command line; its output, without the last line break.
std::string xdotool(const std::string& arguments) {
  std::string output;
  if (std::FILE* pipe = ::popen(("xdotool " + arguments + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
      output += buffer;
    ::pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n')
    output.pop_back();
  return output;
}

const Item* focused_item(const std::vector<Item>& items) {
  for (const Item& item : items) {
    if (item.focused) return &item;
  }
  return nullptr;
}

// A window of the keyboard test: the program's, given the keyboard focus before every key (other
// tests' windows come and go on the shared display).
class Keys {
 public:
  Keys(Snapshots& snapshots, pid_t pid) : snapshots_(snapshots) {
    eventually(
        [&] {
          window_ = xdotool("search --pid " + std::to_string(pid) + " --name '^Kestrow$'");
          // One line, the window's number: the search may also list a hidden helper window.
          if (const auto end = window_.find('\n'); end != std::string::npos) window_.resize(end);
          return !window_.empty();
        },
        kStepLimit);
  }
  bool found() const { return !window_.empty(); }

  void press(const std::string& key) {
    xdotool("windowfocus --sync " + window_);
    xdotool("key --clearmodifiers " + key);
  }

  // Presses Tab until `is_it` holds for the control that has the focus; that snapshot, or empty.
  std::vector<Item> tab_until(const std::function<bool(const Item&)>& is_it, int limit = 30) {
    for (int i = 0; i < limit; ++i) {
      const std::vector<Item> before = snapshots_.take();
      const Item* now = focused_item(before);
      if (now != nullptr && is_it(*now)) return before;
      press("Tab");
      // The frame after the key shows the focus on the next control.
      snapshots_.until(
          [&](const auto& items) {
            const Item* after = focused_item(items);
            return after != nullptr &&
                   (now == nullptr || after->text != now->text || after->min_y != now->min_y);
          },
          15s);
    }
    return {};
  }
  std::vector<Item> tab_to(const std::string& text) {
    return tab_until([&](const Item& item) { return item.text == text; });
  }

 private:
  Snapshots& snapshots_;
  std::string window_;
};

TEST(KeyringWindow, EveryStepByKeyboardAlone) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests need an X display (scripts/test)";
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "needs the test session's keyring";
  ASSERT_FALSE(xdotool("version").empty()) << "needs xdotool (scripts/deps)";
  const std::string service_url = "http://127.0.0.1:" + std::to_string(KESTROW_DEVSERVER_TEST_PORT);
  const platform::CredentialName own = token_credential(service_url);
  platform::delete_credential(own);
  ProgramHome home;
  TempDir work;

  // One career with an older copy: auto-sync, once on, syncs the latest save of a career by
  // itself, never an older copy, which is left for the keys to sync.
  const fs::path saves = work.path() / "games";
  ASSERT_TRUE(write_sample_saves(
      saves, {.careers = 1, .copies = 1, .size_mb = 1, .mtime = now_seconds() - 3600}));
  home.write_config({{"games_dir", saves.string()}, {"consent_shown", false}});
  DevServerProcess service({"--port", std::to_string(KESTROW_DEVSERVER_TEST_PORT), "--log",
                            (work.path() / "service.log").string()});
  ASSERT_EQ(service.port(), KESTROW_DEVSERVER_TEST_PORT);
  // A stand-in for the desktop's opener records the page; it is approved below as the user
  // would in the browser.
  const fs::path bin = work.path() / "bin";
  const fs::path opened = work.path() / "opened.txt";
  fake_opener(bin, opened);
  Snapshots snapshots(work.path() / "snapshots");
  auto program = home.start({}, {},
                            {{"DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS")},
                             {"PATH", bin.string() + ":" + std::getenv("PATH")},
                             {"KESTROW_SNAPSHOT_DIR", snapshots.dir().string()}},
                            KESTROW_AGAINST_DEVSERVER);
  ASSERT_TRUE(program->started());

  const std::string sign_in = "Sign in with 127.0.0.1:" + std::to_string(service.port());
  auto items = snapshots.until([&](const auto& items) { return find(items, sign_in) != nullptr; });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  Keys keys(snapshots, program->pid());
  ASSERT_TRUE(keys.found());
  // No ring before a key is pressed: left of the button lies the plain panel.
  const Item* button = find(items, sign_in);
  ASSERT_NE(button, nullptr);
  const int ring_x = static_cast<int>(button->min_x) - 3;
  const int ring_y = static_cast<int>(button->centre_y());
  EXPECT_TRUE(near(load_png(snapshots.picture()).at(ring_x, ring_y), kStandardPalette.panel_bg));

  // 1. Tab to "Sign in", Enter: the code appears.
  items = keys.tab_to(sign_in);
  ASSERT_FALSE(items.empty()) << snapshots.last_texts();
  // The ring around the focused button: 2 pixels of the accent, 2 pixels left of its edge.
  button = find(items, sign_in);
  EXPECT_TRUE(
      near(load_png(snapshots.picture())
               .at(static_cast<int>(button->min_x) - 3, static_cast<int>(button->centre_y())),
           kStandardPalette.accent, 8));
  fs::copy_file(snapshots.picture(), ProgramHome::artifact("keyboard-focus-ring.png"),
                fs::copy_options::overwrite_existing);
  keys.press("Return");
  items = snapshots.until([&](const auto& items) {
    return find(items, "Waiting for you to click Allow\u2026") != nullptr;
  });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  ASSERT_TRUE(wait_for_file(opened, 20s));
  std::string page;
  std::getline(std::ifstream(opened), page);
  const std::string code = page.substr(page.find("code=") + 5);
  httplib::Client client("127.0.0.1", service.port());
  const auto allowed =
      client.Post("/device/allow", httplib::Params{{"user_code", code}, {"username", "ana"}});
  ASSERT_TRUE(allowed);
  ASSERT_EQ(allowed->status, 200);
  items = snapshots.until([&](const auto& items) {
    return find(items, "@ana") != nullptr && find(items, "+ 1 older copy") != nullptr;
  });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();

  // 2. The settings by their glyph, auto-sync ticked with Space: the consent question comes up.
  ASSERT_FALSE(keys.tab_to("\u2699").empty()) << snapshots.last_texts();
  keys.press("space");
  ASSERT_FALSE(
      snapshots.until([](const auto& items) { return find(items, "Done") != nullptr; }).empty())
      << snapshots.last_texts();
  ASSERT_FALSE(keys.tab_to("Auto-sync when a save changes").empty()) << snapshots.last_texts();
  keys.press("space");
  items = snapshots.until(
      [](const auto& items) { return find(items, "Before your first sync") != nullptr; });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();

  // 3. Enter accepts it: the box is ticked.
  keys.press("Return");
  items = snapshots.until([](const auto& items) {
    const Item* box = find(items, "Auto-sync when a save changes");
    return find(items, "Before your first sync") == nullptr && box != nullptr && box->checked;
  });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();

  // 4. Escape closes the settings.
  keys.press("Escape");
  items = snapshots.until([](const auto& items) {
    return find(items, "Done") == nullptr && find(items, "Auto-sync on") != nullptr;
  });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();

  // 5. The older copy opened with Space on its toggle, then its row's "Sync" reached by Tab and
  // pressed with Space.
  ASSERT_FALSE(keys.tab_to("+ 1 older copy").empty()) << snapshots.last_texts();
  keys.press("space");
  items = snapshots.until(
      [](const auto& items) { return find(items, "\u2212 1 older copy") != nullptr; });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts();
  const Item* toggle = find(items, "\u2212 1 older copy");
  ASSERT_NE(toggle, nullptr);
  const float first_row_bottom = toggle->max_y;
  items = keys.tab_until(
      [&](const Item& item) { return item.text == "Sync" && item.min_y > first_row_bottom; });
  ASSERT_FALSE(items.empty()) << snapshots.last_texts();
  const Item copy_sync = *focused_item(items);
  keys.press("space");
  items = snapshots.until([&](const auto& items) {
    for (const Item& item : items) {
      if (item.text == "\u2714 Synced" && item.min_y < copy_sync.max_y &&
          item.max_y > copy_sync.min_y) {
        return true;
      }
    }
    return false;
  });
  EXPECT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
  program->terminate();
  platform::delete_credential(own);
}

}  // namespace
