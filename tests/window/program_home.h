#pragma once
// A temporary home for one run of the real program: its own configuration folder, runtime
// folder (so its single-instance lock is its own) and, on request, a screenshot file.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/temp_dir.h"

class ProgramHome {
 public:
  ProgramHome() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(runtime());
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
  }

  std::filesystem::path home() const { return dir_ / "home"; }
  std::filesystem::path config_home() const { return home() / ".config"; }
  std::filesystem::path data_dir() const { return config_home() / "Kestrow"; }
  std::filesystem::path autostart_entry() const {
    return config_home() / "autostart" / "kestrow.desktop";
  }
  std::filesystem::path runtime() const { return dir_ / "run"; }
  std::filesystem::path socket() const { return runtime() / "kestrow.sock"; }
  // Appears once the program's frame update has run (shown or hidden).
  std::filesystem::path frame_ran() const { return dir_ / "frame-ran"; }

  // Writes the program's config.json with these settings (the others take their defaults).
  void write_config(const nlohmann::json& settings) const {
    std::filesystem::create_directories(data_dir());
    std::ofstream(data_dir() / "config.json") << settings.dump(2);
  }

  // Gives the program these GNOME settings (a GSettings key file: "[org/gnome/...]" groups of
  // "key=value" lines), through GSettings' key-file backend in its home, which it watches: called
  // again while the program runs, it changes them. The environment the program needs for them.
  ChildProcess::EnvChanges gnome_settings(const std::string& keyfile) const {
    const std::filesystem::path folder = config_home() / "glib-2.0" / "settings";
    std::filesystem::create_directories(folder);
    // Replaced whole, so that the watcher never reads half a file.
    std::ofstream(folder / "keyfile.part") << keyfile;
    std::filesystem::rename(folder / "keyfile.part", folder / "keyfile");
    return {{"GSETTINGS_BACKEND", "keyfile"}};
  }

  // Starts the program; `screenshot` names the PNG its first settled frame is written to.
  // `program` is the build to run (the one against the stand-in service, say).
  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments,
                                      const std::filesystem::path& screenshot = {},
                                      ChildProcess::EnvChanges extra = {},
                                      const std::filesystem::path& program = KESTROW_EXECUTABLE) {
    ChildProcess::EnvChanges env{{"HOME", home().string()},
                                 {"XDG_CONFIG_HOME", config_home().string()},
                                 {"XDG_RUNTIME_DIR", runtime().string()},
                                 {"KESTROW_SCREENSHOT", std::nullopt},
                                 {"KESTROW_FRAME_RAN", frame_ran().string()}};
    std::filesystem::remove(frame_ran());
    if (!screenshot.empty()) {
      std::filesystem::remove(screenshot);
      env["KESTROW_SCREENSHOT"] = screenshot.string();
    }
    // The program gets no credential store: the test session's keyring is shared with tests
    // that run at the same time, and "--purge" would delete their token. (Without any bus
    // address the store would launch a bus for the display and leave it running.)
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (dir_ / "no-bus").string();
    for (auto& [name, value] : extra)
      env[name] = value;
    const auto log = dir_ / ("stderr-" + std::to_string(++runs_) + ".txt");
    return std::make_unique<ChildProcess>(program, arguments, env, log);
  }

  // Where a test keeps a screenshot for people to look at after the run.
  static std::filesystem::path artifact(const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::path(KESTROW_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    return folder / name;
  }

 private:
  TempDir dir_;
  int runs_ = 0;
};
