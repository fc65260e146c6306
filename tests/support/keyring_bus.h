#pragma once
// A private bus with a Secret Service of its own, for tests that start the real program signed
// in: gnome-keyring-daemon with a fresh login keyring, unlocked with a test password, its files in
// a temporary folder. The bus and the daemon end with the object; the desktop's own keyrings are
// never touched.

#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_bus.h"

class KeyringBus {
 public:
  KeyringBus();
  ~KeyringBus();
  KeyringBus(const KeyringBus&) = delete;
  KeyringBus& operator=(const KeyringBus&) = delete;

  // The bus is up and the keyring answers on it.
  bool up() const { return up_; }
  const std::string& address() const { return bus_.address(); }

  // Stores a secret under the generic schema's service and user name, as the desktop's own tools
  // do (secret-tool); true once it is stored.
  bool store(const std::string& service, const std::string& user, const std::string& secret);

 private:
  PrivateBus bus_;
  TempDir dir_;
  std::unique_ptr<ChildProcess> daemon_;
  bool up_ = false;
};
