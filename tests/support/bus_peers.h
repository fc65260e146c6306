#pragma once
// Peers on a test's private bus that the program talks to or that watch it: the desktop's
// notification service as far as the program uses it, and a listener for what the program's
// tray item tells trays. Each has a connection and a loop of its own on its own thread.

#include <gio/gio.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_bus.h"

// A connection with a loop of its own on its own thread, for a peer that serves or listens.
class BusPeer {
 public:
  explicit BusPeer(const std::string& address)
      : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    g_main_context_push_thread_default(context_);
    connection_ = connect_to(address);
    g_main_context_pop_thread_default(context_);
  }
  virtual ~BusPeer() {
    stop();
    if (connection_ != nullptr) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;

 protected:
  // Set-up runs on the test's thread before the loop starts; callbacks run on the loop's.
  void start() {
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  void stop() {
    if (!thread_.joinable()) return;
    quit_from_inside(loop_, context_);
    thread_.join();
  }
  GDBusConnection* connection() const { return connection_; }
  GMainContext* context() const { return context_; }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
};

struct Notification {
  std::string app_name;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
};

// The desktop's notification service as far as the program uses it: it records what it is asked
// to show and can report a click on a notification.
class TestNotifications : public BusPeer {
 public:
  explicit TestNotifications(const std::string& address);
  ~TestNotifications() override {
    stop();
    if (object_ != 0) g_dbus_connection_unregister_object(connection(), object_);
    g_dbus_node_info_unref(node_);
  }

  bool serving() const { return serving_; }
  std::vector<Notification> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  std::size_t count() const { return shown().size(); }

  // The player clicks the notification with this id (1 for the first one shown).
  void click(guint32 id, const char* action = "default") {
    g_dbus_connection_emit_signal(connection(), nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", id, action), nullptr);
    g_dbus_connection_flush_sync(connection(), nullptr, nullptr);
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self_pointer);

  GDBusNodeInfo* node_ = nullptr;
  guint object_ = 0;
  bool serving_ = false;
  mutable std::mutex mutex_;
  std::vector<Notification> shown_;
};

// What the item tells trays: the names of its signals in order, NewStatus with its status.
class ItemSignals : public BusPeer {
 public:
  // The item's own signals, or those of another of its objects (its menu: kTrayMenuInterface on
  // its menu's path).
  explicit ItemSignals(const std::string& address, const char* interface = kTrayItemInterface,
                       const char* path = kTrayItem)
      : BusPeer(address) {
    g_main_context_push_thread_default(context());
    subscription_ = g_dbus_connection_signal_subscribe(connection(), nullptr, interface, nullptr,
                                                       path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                       &ItemSignals::on_signal, this, nullptr);
    g_main_context_pop_thread_default(context());
    start();
  }
  ~ItemSignals() override {
    stop();
    g_dbus_connection_signal_unsubscribe(connection(), subscription_);
  }
  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  bool saw(const std::string& signal) const {
    for (const std::string& each : seen())
      if (each == signal) return true;
    return false;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* name, GVariant* parameters, gpointer self_pointer) {
    auto* self = static_cast<ItemSignals*>(self_pointer);
    std::string seen = name;
    if (seen == "NewStatus" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
      const gchar* status = nullptr;
      g_variant_get(parameters, "(&s)", &status);
      seen += std::string(" ") + status;
    }
    std::lock_guard lock(self->mutex_);
    self->seen_.push_back(seen);
  }

  guint subscription_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};
