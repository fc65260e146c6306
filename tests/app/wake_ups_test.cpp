// The system's wake events reaching the jobs' waits: a resume announced by a small stand-in for
// logind on a private system bus, and the network's return announced by a network monitor of the
// test's own, each bring a waiting retry forward to within 10 seconds of the test's clock and
// wake the scan job.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/wake_ups.h"
#include "support/eventually.h"
#include "support/manual_clock.h"
#include "support/test_bus.h"

namespace {

using namespace std::chrono_literals;

// A network monitor that the test switches on; it starts with no network.
struct FakeMonitor {
  GObject parent;
  GMainContext* context;  // where it was made: the listener's, which its signals reach
  gboolean available;
};
struct FakeMonitorClass {
  GObjectClass parent_class;
};

void fake_monitor_iface_init(GNetworkMonitorInterface*) {}
void fake_monitor_initable_init(GInitableIface* iface) {
  iface->init = [](GInitable*, GCancellable*, GError**) -> gboolean { return TRUE; };
}

G_DEFINE_TYPE_WITH_CODE(FakeMonitor, fake_monitor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, fake_monitor_initable_init)
                            G_IMPLEMENT_INTERFACE(G_TYPE_NETWORK_MONITOR, fake_monitor_iface_init))

enum { kAvailable = 1, kMetered, kConnectivity };

void fake_monitor_init(FakeMonitor* self) {
  self->context = g_main_context_ref_thread_default();
  self->available = FALSE;
}
void fake_monitor_finalize(GObject* object) {
  g_main_context_unref(reinterpret_cast<FakeMonitor*>(object)->context);
  G_OBJECT_CLASS(fake_monitor_parent_class)->finalize(object);
}
void fake_monitor_get_property(GObject* object, guint id, GValue* value, GParamSpec*) {
  const gboolean available = reinterpret_cast<FakeMonitor*>(object)->available;
  if (id == kAvailable) g_value_set_boolean(value, available);
  if (id == kMetered) g_value_set_boolean(value, FALSE);
  if (id == kConnectivity) {
    g_value_set_enum(value, available ? G_NETWORK_CONNECTIVITY_FULL : G_NETWORK_CONNECTIVITY_LOCAL);
  }
}
void fake_monitor_class_init(FakeMonitorClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->finalize = fake_monitor_finalize;
  object->get_property = fake_monitor_get_property;
  g_object_class_override_property(object, kAvailable, "network-available");
  g_object_class_override_property(object, kMetered, "network-metered");
  g_object_class_override_property(object, kConnectivity, "connectivity");
}

constexpr char kFakeMonitorName[] = "kestrow-test-monitor";

// Makes the fake the process's network monitor; before anything asks GIO for one.
void use_fake_monitor() {
  g_io_extension_point_register(G_NETWORK_MONITOR_EXTENSION_POINT_NAME);
  g_io_extension_point_implement(G_NETWORK_MONITOR_EXTENSION_POINT_NAME, fake_monitor_get_type(),
                                 kFakeMonitorName, 1000);
  setenv("GIO_USE_NETWORK_MONITOR", kFakeMonitorName, 1);
}

// The network becomes usable, announced on the monitor's own context as the system's would be.
void network_comes_back() {
  auto* monitor = reinterpret_cast<FakeMonitor*>(g_network_monitor_get_default());
  g_main_context_invoke(
      monitor->context,
      [](gpointer data) {
        auto* self = static_cast<FakeMonitor*>(data);
        self->available = TRUE;
        g_object_notify(G_OBJECT(self), "network-available");
        g_signal_emit_by_name(self, "network-changed", TRUE);
        return G_SOURCE_REMOVE;
      },
      monitor);
}

// Owns logind's name on the bus and sends its signals.
class LogindStandIn {
 public:
  explicit LogindStandIn(const std::string& address) : connection_(connect_to(address)) {
    if (connection_ == nullptr) return;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) {
      owned_ = true;
      g_variant_unref(reply);
    }
  }
  ~LogindStandIn() {
    if (connection_ != nullptr) g_object_unref(connection_);
  }
  bool up() const { return owned_; }
  void prepare_for_sleep(bool going_to_sleep) {
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager", "PrepareForSleep",
                                  g_variant_new("(b)", going_to_sleep ? TRUE : FALSE), nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

 private:
  GDBusConnection* connection_;
  bool owned_ = false;
};

// A signed-in state whose account look-up and one save's summary wait for many minutes.
struct Waiting {
  ManualClock clock;
  SharedStatePtr shared = std::make_shared<SharedState>(AppState{});
  std::pair<Sender<WakeUp>, Receiver<WakeUp>> wake = make_queue<WakeUp>();

  Waiting() {
    clock.draw_at(1.0);
    auto state = shared->lock();
    state->account_retry = Backoff{6, clock.monotonic() + 30min};
    state->summary_retry["/saves/Career.fm"] =
        SaveBackoff{10, 20, Backoff{5, clock.monotonic() + 16min}};
  }

  // Waits (real time, a safety net only) for the scan job's wake-up.
  bool scan_woken() {
    return eventually([&] { return wake.second.try_receive().has_value(); }, 20s);
  }

  void expect_waits_end_within_ten_seconds() {
    auto state = shared->lock();
    EXPECT_EQ(state->account_retry->next_due, clock.monotonic() + 10s);
    EXPECT_EQ(state->account_retry->failures, 6) << "the failures stay counted";
    EXPECT_EQ(state->summary_retry["/saves/Career.fm"].backoff.next_due, clock.monotonic() + 10s);
  }
};

// First of the suite: the process has one network monitor, which announces its changes on the
// context of the listener that first asked for it (as in the program, which starts one).
TEST(WakeUps, TheNetworksReturnBringsWaitsForward) {
  // No system bus at all: the network is still watched, and nothing fails.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kestrow-test-bus", 1);
  use_fake_monitor();
  Waiting w;
  w.clock.draw_at(0.0);
  auto listener = listen_for_wake_ups(w.shared, w.wake.first, w.clock.source());
  ASSERT_TRUE(listener->wait_until_listening(20s));
  network_comes_back();
  ASSERT_TRUE(w.scan_woken());
  auto state = w.shared->lock();
  EXPECT_EQ(state->account_retry->next_due, w.clock.monotonic() + 1s) << "the lowest draw";
}

TEST(WakeUps, AResumeOnTheSystemBusBringsWaitsForward) {
  PrivateBus system_bus;
  ASSERT_TRUE(system_bus.up());
  setenv("DBUS_SYSTEM_BUS_ADDRESS", system_bus.address().c_str(), 1);
  use_fake_monitor();
  LogindStandIn logind(system_bus.address());
  ASSERT_TRUE(logind.up());
  Waiting w;
  auto listener = listen_for_wake_ups(w.shared, w.wake.first, w.clock.source());
  ASSERT_TRUE(listener->wait_until_listening(20s));

  // Going to sleep is not waking up; the resume after it is. Signals of one sender arrive in
  // order, so the wake-up seen is the resume's.
  logind.prepare_for_sleep(true);
  logind.prepare_for_sleep(false);
  ASSERT_TRUE(w.scan_woken());
  w.expect_waits_end_within_ten_seconds();
  EXPECT_FALSE(w.wake.second.try_receive()) << "one wake-up for one resume";
}

}  // namespace
