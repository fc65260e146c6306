/*
 * Starts gnome-keyring-daemon on a private bus, with its data and runtime folders in a temporary
 * folder. It then waits until the daemon owns the Secret Service name; up_ records whether every
 * step worked. store() runs secret-tool against the same bus and removes its input file
 * afterwards.
 */
#include "support/keyring_bus.h"

#include <sys/stat.h>

#include <fstream>

namespace fs = std::filesystem;

KeyringBus::KeyringBus() {
  // Without a bus, nothing is started and the object stays down.
  if (!bus_.up()) return;
  fs::create_directories(dir_ / "data");
  fs::create_directories(dir_ / "runtime");
  ::chmod((dir_ / "runtime").c_str(), 0700);
  std::ofstream(dir_ / "password") << "test";
  const ChildProcess::EnvChanges env = {
      {"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
      {"XDG_DATA_HOME", (dir_ / "data").string()},
      {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
  };
  // The shell's $0 is the password file's path, passed after the script, so the daemon reads the
  // unlock password from standard input.
  daemon_ = std::make_unique<ChildProcess>(
      "/bin/sh",
      std::vector<std::string>{
          "-c", "exec gnome-keyring-daemon --foreground --unlock --components=secrets < \"$0\"",
          (dir_ / "password").string()},
      env, dir_ / "keyring-stderr.txt");
  BusClient client(bus_.address());
  up_ = daemon_->started() && client.connected() &&
        client.wait_for_owner("org.freedesktop.secrets", kSafetyLimit);
}

KeyringBus::~KeyringBus() {
  daemon_.reset();  // before the bus: the daemon ends, not reconnects
}

bool KeyringBus::store(const std::string& service, const std::string& user,
                       const std::string& secret) {
  if (!up_) return false;
  const fs::path input = dir_ / "secret";
  std::ofstream(input) << secret;
  // The secret goes in on standard input, never on a command line.
  ChildProcess tool(
      "/bin/sh",
      {"-c", "exec secret-tool store --label=\"$1\" service \"$1\" username \"$2\" < \"$0\"",
       input.string(), service, user},
      {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}}, dir_ / "secret-tool-stderr.txt");
  // A child that could not start, or did not end within the limit, counts as not stored; the
  // secret file is removed either way.
  const bool stored = tool.started() && tool.wait_for_exit(kSafetyLimit) == 0;
  fs::remove(input);
  return stored;
}
