// The real program's way out under an X display: "Quit" in the tray menu, and closing the window
// where no tray holds the icon. A change made the moment before is kept, the icon leaves the tray
// and a folder dialog still open goes with the program instead of holding it up.

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>

#include "support/test_bus.h"
#include "version_info.h"
#include "window/program_home.h"
#include "window/snapshots.h"
#include "window/x_input.h"

namespace {

using namespace window_test;

// True once the process has ended (a zombie that nobody has reaped yet counts as ended).
bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto state = stat.rfind(") ");
  return state != std::string::npos && stat.compare(state + 2, 1, "Z") == 0;
}

pid_t pid_in(const fs::path& file) {
  const std::string text = read_file(file);
  return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

void write_script(const fs::path& file, const std::string& body) {
  write_file(file, "#!/bin/sh\n" + body);
  fs::permissions(file, fs::perms::owner_all);
}

TEST(Quit, KeepsTheLastChangeTakesTheIconDownAndEndsAnOpenFolderDialog) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests need an X display (scripts/test)";
  struct Case {
    const char* name;
    bool tray;  // the way out: "Quit" in the tray menu, else closing the window (no tray)
  };
  const Case cases[] = {{"Quit in the tray menu", true},
                        {"closing the window where no tray holds the icon", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateBus bus;  // no desktop portal on it: the folder dialog is zenity's
    ASSERT_TRUE(bus.up());
    std::optional<TestWatcher> tray;
    if (c.tray) {
      tray.emplace(bus.address());
      ASSERT_TRUE(tray->serving());
    }
    TempDir work;
    // A folder dialog that waits for a user who never comes, with a helper of its own.
    const fs::path programs = work / "programs";
    write_script(programs / "zenity",
                 "echo $$ > \"$(dirname \"$0\")/pid\"\n"
                 "sleep 1000 &\n"
                 "echo $! > \"$(dirname \"$0\")/helper.part\"\n"
                 "mv \"$(dirname \"$0\")/helper.part\" \"$(dirname \"$0\")/helper\"\n"
                 "wait\n");
    const char* path = std::getenv("PATH");
    Snapshots snapshots(work / "snapshots");
    ProgramHome home;
    // The graphics driver, unloaded at the end, leaves allocations that the leak check cannot
    // name and counts against the exit code; the exit code is what these runs are about.
    auto program =
        home.start({}, {},
                   {{"ASAN_OPTIONS", "detect_leaks=0"},
                    {"KESTROW_SNAPSHOT_DIR", snapshots.dir().string()},
                    {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                    {"PATH", programs.string() + ":" + (path ? path : "/usr/bin:/bin")}});
    ASSERT_TRUE(program->started());
    std::optional<std::string> item;
    if (tray) {
      item = tray->wait_for_item(kStepLimit);
      ASSERT_TRUE(item) << program->stderr_text();
    }
    XInput input;
    ASSERT_TRUE(input.connected());

    const std::string glyph = "\u2699";
    const std::string add = "Add a folder…";
    const std::string box = "Contribute anonymous stats";
    auto items = snapshots.until([&](const auto& items) { return find(items, glyph) != nullptr; });
    ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
    ASSERT_TRUE(input.find_window("Kestrow", program->pid()));
    items = click_until(input, snapshots, glyph,
                        [&](const auto& items) { return find(items, add) != nullptr; });
    ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
    // The dialog opens and stays open; the window keeps working beside it.
    items = click_until(input, snapshots, add, [&](const auto& items) {
      const Item* button = find(items, add);
      return button != nullptr && !button->enabled;
    });
    ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();
    ASSERT_TRUE(wait_for_file(programs / "helper", kStepLimit)) << program->stderr_text();
    items = click_until(input, snapshots, box, [&](const auto& items) {
      const Item* item = find(items, box);
      return item != nullptr && item->checked;
    });
    ASSERT_FALSE(items.empty()) << snapshots.last_texts() << program->stderr_text();

    if (tray) {
      BusClient client(bus.address());
      const int quit = tray_menu_id(client, *item, "Quit");
      ASSERT_GT(quit, 0);
      // The program may be gone before its answer is, so the call's outcome proves nothing.
      click_tray_menu(client, *item, quit);
    } else {
      input.close();
    }
    // Generous: the way out takes a fraction of a second, and waits for nothing the user left.
    EXPECT_EQ(program->wait_for_exit(30s), 0) << program->stderr_text();
    // On disk when the program has ended, not some time later.
    EXPECT_NE(read_file(home.data_dir() / "config.json").find("\"contribute_anonymous\": true"),
              std::string::npos);
    // The log was written last, with the start and the way out.
    const std::string log = read_file(home.data_dir() / "kestrow.log");
    EXPECT_NE(log.find(" INFO  Kestrow " KESTROW_PROJECT_VERSION " started on Linux "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" INFO  Kestrow " KESTROW_PROJECT_VERSION " exited with code 0\n"),
              std::string::npos)
        << log;
    const pid_t dialog = pid_in(programs / "pid"), helper = pid_in(programs / "helper");
    EXPECT_TRUE(
        eventually([&] { return process_gone(dialog) && process_gone(helper); }, kSafetyLimit));
    if (tray) {
      BusClient client(bus.address());
      EXPECT_FALSE(client.has_owner(*item)) << "the icon is still in the tray";
    }
    if (program->running()) program->terminate();
  }
}

}  // namespace
