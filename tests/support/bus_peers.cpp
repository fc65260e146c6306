/*
 * Serves the notification interface on a test's private bus. The constructor registers the object
 * and asks the bus for the well-known name, all on the test's thread, then starts the peer's loop.
 * on_call then answers every method call on the loop thread. It records each Notify under the
 * mutex so the test's thread can read the list at the same time.
 */
#include "support/bus_peers.h"

namespace {

// The argument types here must agree with the format that on_call unpacks for Notify; GDBus checks
// incoming calls against this description.
constexpr char kNotificationsInterface[] = R"xml(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)xml";

}  // namespace

TestNotifications::TestNotifications(const std::string& address) : BusPeer(address) {
  node_ = g_dbus_node_info_new_for_xml(kNotificationsInterface, nullptr);
  // One table is shared by every instance; each instance reaches its own data through the `this`
  // passed as user data on registration.
  static const GDBusInterfaceVTable calls{&TestNotifications::on_call, nullptr, nullptr, {}};
  // Registering while this context is the thread default makes calls dispatch into it, so on_call
  // runs on the loop thread started below, not on the test's thread.
  g_main_context_push_thread_default(context());
  if (connection() != nullptr) {
    object_ =
        g_dbus_connection_register_object(connection(), "/org/freedesktop/Notifications",
                                          node_->interfaces[0], &calls, this, nullptr, nullptr);
    // Flag 4 asks not to be queued behind an existing owner; a reply of 1 means this peer became
    // the name's primary owner.
    GVariant* reply = g_dbus_connection_call_sync(
        connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    // A failed call leaves result at 0, so serving_ stays false.
    guint32 result = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
    }
    serving_ = result == 1;
  }
  g_main_context_pop_thread_default(context());
  // Started only after set-up, so the loop never runs while registration is still under way on
  // this thread.
  start();
}

void TestNotifications::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation, gpointer self_pointer) {
  auto* self = static_cast<TestNotifications*>(self_pointer);
  if (g_strcmp0(method, "Notify") == 0) {
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    // The &s strings point into parameters and live only as long as it does, so they are copied
    // into the Notification straight away; the iterator and hints are owned here and freed after
    // use.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                  &actions, &hints, &timeout);
    Notification shown{app, summary, body, {}};
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action))
      shown.actions.push_back(action);
    g_variant_iter_free(actions);
    g_variant_unref(hints);
    guint32 id = 0;
    {
      std::lock_guard lock(self->mutex_);
      self->shown_.push_back(std::move(shown));
      // The id is the list's size after the push, so the first notification gets 1, as click
      // expects. replaces is ignored, so every Notify adds a new entry.
      id = static_cast<guint32>(self->shown_.size());
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (g_strcmp0(method, "GetCapabilities") == 0) {
    const gchar* caps[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
  } else {
    // Every other method, CloseNotification included, gets an empty reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}
