// The wake listener on Linux: a thread of its own with a GLib main context, on which logind's
// PrepareForSleep signal and the network monitor's network-changed signal arrive. A connection
// of its own to the system bus, so that the bus going away never ends the program.

#include "platform/system_wake.h"
#include "platform/linux/main_loop.h"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {
namespace {

constexpr char kLogindName[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";

class GLibWakeListener final : public WakeListener {
 public:
  explicit GLibWakeListener(std::function<void(WakeReason)> on_wake)
      : on_wake_(std::move(on_wake)),
        context_(g_main_context_new()),
        loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] { run(); });
  }

  ~GLibWakeListener() override {
    // A source on the listener's own context ends its loop, also before the loop has started.
    linux_glib::quit_from_inside(loop_, context_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  bool wait_until_listening(std::chrono::milliseconds limit) override {
    std::unique_lock lock(mutex_);
    return set_up_.wait_for(lock, limit, [this] { return ready_; }) && listening();
  }

 private:
  // Read by others only once `ready_` is set.
  bool listening() const { return bus_ != nullptr || monitor_ != nullptr; }

  void run() {
    g_main_context_push_thread_default(context_);
    subscribe_to_logind();
    watch_the_network();
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    set_up_.notify_all();
    if (listening()) g_main_loop_run(loop_);
    if (monitor_ != nullptr) {
      g_signal_handler_disconnect(monitor_, network_handler_);
      g_object_unref(monitor_);
    }
    if (bus_ != nullptr) {
      g_dbus_connection_signal_unsubscribe(bus_, subscription_);
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    // Whatever the closing left queued on the context is run before it goes.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  }

  void subscribe_to_logind() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (address == nullptr) return;
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (bus_ == nullptr) return;
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, kLogindName, kLogindManager, "PrepareForSleep", kLogindPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &GLibWakeListener::on_prepare_for_sleep, this, nullptr);
    // One round trip after the subscription: the bus has then taken it in, so no resume that
    // happens once the listener has started is missed.
    GVariant* id = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
        nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (id != nullptr) g_variant_unref(id);
  }

  void watch_the_network() {
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    if (monitor == nullptr) return;
    monitor_ = G_NETWORK_MONITOR(g_object_ref(monitor));
    available_ = g_network_monitor_get_network_available(monitor_);
    network_handler_ = g_signal_connect(monitor_, "network-changed",
                                        G_CALLBACK(&GLibWakeListener::on_network_changed), this);
  }

  // PrepareForSleep(true) comes before the sleep, (false) after the resume.
  static void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar*, GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean going_to_sleep = TRUE;
    g_variant_get(parameters, "(b)", &going_to_sleep);
    if (!going_to_sleep) static_cast<GLibWakeListener*>(self)->on_wake_(WakeReason::Resumed);
  }

  // The monitor speaks of every change of the routes; only a network that was gone and is
  // usable again counts.
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
    auto* listener = static_cast<GLibWakeListener*>(self);
    const bool was_available = listener->available_;
    listener->available_ = available;
    if (available && !was_available) listener->on_wake_(WakeReason::NetworkBack);
  }

  std::function<void(WakeReason)> on_wake_;
  GMainContext* const context_;
  GMainLoop* const loop_;
  // Used on the listener's thread only, once set up.
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  GNetworkMonitor* monitor_ = nullptr;
  gulong network_handler_ = 0;
  bool available_ = true;

  std::mutex mutex_;
  std::condition_variable set_up_;
  bool ready_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<WakeListener> listen_for_wake(std::function<void(WakeReason)> on_wake) {
  return std::make_unique<GLibWakeListener>(std::move(on_wake));
}

}  // namespace platform
