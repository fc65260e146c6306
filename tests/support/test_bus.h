#pragma once
// D-Bus for tray tests: a message bus of the test's own (tests running side by side each get one,
// so each has its own tray), a small StatusNotifierWatcher that plays the desktop's tray, and
// blocking calls to the program's item.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/main_loop.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

// A connection to the bus at that address, as a client of a message bus; null when it fails.
GDBusConnection* connect_to(const std::string& address);

// Ends a main loop that runs on another thread (the program's own way).
using platform::linux_glib::quit_from_inside;

// A dbus-daemon with nothing to start on demand, listening in a temporary folder; it ends with
// the object.
class PrivateBus {
 public:
  PrivateBus();
  bool up() const { return up_; }
  const std::string& address() const { return address_; }

 private:
  TempDir dir_;
  std::string address_;
  std::unique_ptr<ChildProcess> daemon_;
  bool up_ = false;
};

// Blocking calls on the bus from the test's own thread.
class BusClient {
 public:
  explicit BusClient(const std::string& address);
  ~BusClient();
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  bool connected() const { return connection_ != nullptr; }
  // The reply (owned by the caller), or null with the error's text in `error`.
  GVariant* call(const std::string& service, const char* path, const char* interface,
                 const char* method, GVariant* parameters, std::string* error = nullptr);
  // A property's value (owned by the caller), or null.
  GVariant* property(const std::string& service, const char* path, const char* interface,
                     const char* name);
  bool has_owner(const std::string& name);
  // Waits until someone owns `name`; false when `limit` (a safety net) ran out first.
  bool wait_for_owner(const std::string& name, std::chrono::milliseconds limit);

 private:
  GDBusConnection* connection_ = nullptr;
};

// The tray's side of the StatusNotifierItem protocol: owns org.kde.StatusNotifierWatcher and
// records the items that register. Serves on its own thread; leaving the bus when it goes.
class TestWatcher {
 public:
  explicit TestWatcher(const std::string& address);
  ~TestWatcher();
  TestWatcher(const TestWatcher&) = delete;
  TestWatcher& operator=(const TestWatcher&) = delete;

  bool serving() const { return serving_; }
  // The bus name of the first item that registered, once one has; absent when `limit` (a safety
  // net) ran out first.
  std::optional<std::string> wait_for_item(std::chrono::milliseconds limit);
  std::vector<std::string> items() const;

 private:
  void run(const std::string& address);
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self);
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* name, GError**, gpointer self);

  GMainContext* context_;
  GMainLoop* loop_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool serving_ = false;
  std::vector<std::string> items_;
  std::thread thread_;
};

// The program's item as a tray sees it.
constexpr char kTrayItem[] = "/StatusNotifierItem";
constexpr char kTrayItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kTrayMenuInterface[] = "com.canonical.dbusmenu";

struct MenuEntry {
  int id = 0;
  std::string type;  // "separator" or empty
  std::string label;
  bool enabled = false;
  std::size_t children = 0;
};

// A text property of a dbusmenu entry; empty when it has none.
std::string string_in(GVariant* props, const char* key);
// The menu as a tray reads it: the children of the root entry, in order.
std::vector<MenuEntry> read_tray_menu(BusClient& bus, const std::string& item);
// The id of the entry with this label, or -1.
int tray_menu_id(BusClient& bus, const std::string& item, const std::string& label);
// Sends a menu event ("clicked" unless told otherwise); false when the call failed.
bool click_tray_menu(BusClient& bus, const std::string& item, int id,
                     const char* event = "clicked");
// The item's tooltip text and its status ("Active", "NeedsAttention"), as a tray reads them.
struct TrayTooltip {
  std::string text;
  std::string status;
};
TrayTooltip read_tray_tooltip(BusClient& bus, const std::string& item);
// Waits until the tooltip says `text` with `status`; false when the safety limit ran out first,
// with the last reading in `seen`.
bool tray_tooltip_becomes(BusClient& bus, const std::string& item, const std::string& text,
                          const std::string& status, TrayTooltip& seen);
// Calls one of the item's click methods (Activate, SecondaryActivate, ContextMenu).
bool call_tray_item(BusClient& bus, const std::string& item, const char* method);
