/*
 * Runs a private session bus and the clients tests use on it. PrivateBus writes a configuration
 * that lets anyone send to and own any name, starts dbus-daemon on a socket in its own temporary
 * folder, and waits until a connection gets through. BusClient makes blocking calls on one
 * connection. TestWatcher serves the status-notifier watcher interface from its own thread and
 * main context and records each item that registers. The tray helpers use a BusClient to read an
 * item's menu, tooltip and status and to send it clicks and calls.
 */
#include "support/test_bus.h"

namespace {

using namespace std::chrono_literals;
constexpr int kCallLimitMs = 60000;  // a safety net for slow sanitizer builds; never waited out

// Introspection data whose first interface run() registers, with on_call and on_property answering
// its methods and properties.
constexpr char kWatcherInterface[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// Asks the bus for `name` with a blocking call; true only when the reply code is 1, false when the
// call fails.
bool request_name(GDBusConnection* connection, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      kCallLimitMs, nullptr, nullptr);
  if (reply == nullptr) return false;
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  return result == 1;
}

}  // namespace

// Connects as a message-bus client, authenticating as the client side; the result is null when
// connecting fails.
GDBusConnection* connect_to(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

PrivateBus::PrivateBus() {
  const auto socket = dir_ / "bus";
  // The policy lets any client send to and own any name, so the watcher and the keyring daemon can
  // claim theirs.
  write_file(dir_ / "bus.conf",
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n"
             "  <type>session</type>\n"
             "  <listen>unix:path=" +
                 socket.string() +
                 "</listen>\n"
                 "  <auth>EXTERNAL</auth>\n"
                 "  <policy context=\"default\">\n"
                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                 "    <allow eavesdrop=\"true\"/>\n"
                 "    <allow own=\"*\"/>\n"
                 "  </policy>\n"
                 "</busconfig>\n");
  // --nofork keeps the daemon as this child, so ChildProcess ends it along with the object.
  daemon_ = std::make_unique<ChildProcess>(
      "/usr/bin/dbus-daemon",
      std::vector<std::string>{"--nofork", "--config-file=" + (dir_ / "bus.conf").string()},
      ChildProcess::EnvChanges{}, dir_ / "daemon-stderr.txt");
  address_ = "unix:path=" + socket.string();
  // The socket file appears before the daemon listens on it; a connection that gets through
  // to a greeting shows that it is ready.
  const auto answers = [&] {
    GDBusConnection* probe = connect_to(address_);
    if (probe == nullptr) return false;
    g_dbus_connection_close_sync(probe, nullptr, nullptr);
    g_object_unref(probe);
    return true;
  };
  // Each step runs only if the previous one held. A daemon that exits ends the wait early instead
  // of running out the limit, and the final running() check then turns that into failure.
  up_ = daemon_->started() && wait_for_file(socket, kSafetyLimit) &&
        eventually([&] { return !daemon_->running() ? true : answers(); }, kSafetyLimit) &&
        daemon_->running();
}

BusClient::BusClient(const std::string& address) : connection_(connect_to(address)) {}

BusClient::~BusClient() {
  if (connection_ == nullptr) return;
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

// The parameters are handed straight to the call, which takes the floating reference g_variant_new
// gives. The caller owns and unrefs the reply. On failure the reply is null, and the error message
// goes into `error` when one is given.
GVariant* BusClient::call(const std::string& service, const char* path, const char* interface,
                          const char* method, GVariant* parameters, std::string* error) {
  GError* failure = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(connection_, service.c_str(), path, interface, method, parameters,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, kCallLimitMs, nullptr, &failure);
  if (failure != nullptr) {
    if (error != nullptr) *error = failure->message;
    g_error_free(failure);
  }
  return reply;
}

// Goes through org.freedesktop.DBus.Properties.Get and unwraps the (v) reply; the caller owns the
// value, which is null if the call failed.
GVariant* BusClient::property(const std::string& service, const char* path, const char* interface,
                              const char* name) {
  GVariant* reply = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", interface, name));
  if (reply == nullptr) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

// False both when nobody owns the name and when the question itself failed.
bool BusClient::has_owner(const std::string& name) {
  GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", g_variant_new("(s)", name.c_str()));
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

bool BusClient::wait_for_owner(const std::string& name, std::chrono::milliseconds limit) {
  return eventually([&] { return has_owner(name); }, limit);
}

// Blocks until run() has recorded on its own thread whether it serves, so a test never sees the
// watcher half set up.
TestWatcher::TestWatcher(const std::string& address)
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  thread_ = std::thread([this, address] { run(address); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return started_; });
}

TestWatcher::~TestWatcher() {
  // The loop is stopped and the thread joined before the loop and context are released, since
  // run() uses both until it returns.
  quit_from_inside(loop_, context_);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

// context_ is this thread's default, so the connection's callbacks are dispatched by loop_. After
// the loop ends, the object is unregistered and the connection closed. The context is then
// iterated until idle, so pending dispatches run before the node info is freed.
void TestWatcher::run(const std::string& address) {
  g_main_context_push_thread_default(context_);
  GDBusConnection* connection = connect_to(address);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherInterface, nullptr);
  guint object = 0;
  bool owned = false;
  if (connection != nullptr) {
    // Static, so the table outlives the registration; it serves method calls and property reads
    // but no property writes.
    static const GDBusInterfaceVTable calls{
        &TestWatcher::on_call, &TestWatcher::on_property, nullptr, {}};
    object = g_dbus_connection_register_object(connection, "/StatusNotifierWatcher",
                                               node->interfaces[0], &calls, this, nullptr, nullptr);
    // The name is requested only after the object is registered, so a caller that finds the name
    // also finds the object.
    owned = object != 0 && request_name(connection, "org.kde.StatusNotifierWatcher");
  }
  {
    std::lock_guard lock(mutex_);
    started_ = true;
    serving_ = owned;
  }
  changed_.notify_all();
  if (owned) g_main_loop_run(loop_);
  if (object != 0) g_dbus_connection_unregister_object(connection, object);
  if (connection != nullptr) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_dbus_node_info_unref(node);
  g_main_context_pop_thread_default(context_);
}

void TestWatcher::on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self_pointer) {
  // Every method gets an empty reply; RegisterStatusNotifierHost is accepted and otherwise
  // ignored.
  auto* self = static_cast<TestWatcher*>(self_pointer);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    {
      std::lock_guard lock(self->mutex_);
      // An item may name itself by its object path; the bus name is then the caller's.
      self->items_.push_back(service[0] == '/' ? sender : service);
    }
    self->changed_.notify_all();
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Two property names get fixed answers; any other name gets the recorded items, which items()
// copies under the lock.
GVariant* TestWatcher::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError**, gpointer self_pointer) {
  auto* self = static_cast<TestWatcher*>(self_pointer);
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const std::string& item : self->items())
    g_variant_builder_add(&items, "s", item.c_str());
  return g_variant_builder_end(&items);
}

// Gives the first item ever registered, not the latest, and waits only while none has registered.
std::optional<std::string> TestWatcher::wait_for_item(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, limit, [&] { return !items_.empty(); })) return std::nullopt;
  return items_.front();
}

std::vector<std::string> TestWatcher::items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

// The &s format borrows the string from `props`; it is copied into the result before `props` can
// be freed, and an absent key gives "".
std::string string_in(GVariant* props, const char* key) {
  const gchar* value = nullptr;
  return g_variant_lookup(props, key, "&s", &value) ? value : "";
}

// The menu as a tray reads it: the children of the root entry, in order.
std::vector<MenuEntry> read_tray_menu(BusClient& bus, const std::string& item) {
  std::vector<MenuEntry> entries;
  // The item's Menu property names the menu's object path; without it, the list stays empty.
  GVariant* path = bus.property(item, kTrayItem, kTrayItemInterface, "Menu");
  if (path == nullptr) return entries;
  const std::string menu = g_variant_get_string(path, nullptr);
  g_variant_unref(path);
  const gchar* all[] = {nullptr};
  GVariant* reply = bus.call(item, menu.c_str(), kTrayMenuInterface, "GetLayout",
                             g_variant_new("(ii^as)", 0, -1, all));
  if (reply == nullptr) return entries;
  guint32 revision = 0;
  gint32 root = -1;
  GVariant* root_props = nullptr;
  GVariantIter* children = nullptr;
  // The root's own id and properties are read only to reach its children; each child is a variant
  // wrapping (id, properties, children).
  g_variant_get(reply, "(u(i@a{sv}av))", &revision, &root, &root_props, &children);
  GVariant* child = nullptr;
  while (g_variant_iter_next(children, "v", &child)) {
    MenuEntry entry;
    GVariant* props = nullptr;
    GVariantIter* grandchildren = nullptr;
    g_variant_get(child, "(i@a{sv}av)", &entry.id, &props, &grandchildren);
    entry.type = string_in(props, "type");
    entry.label = string_in(props, "label");
    gboolean enabled = FALSE;
    // An entry without an enabled key counts as disabled.
    entry.enabled = g_variant_lookup(props, "enabled", "b", &enabled) && enabled;
    // Only how many children an entry has is kept, not the children themselves.
    entry.children = g_variant_iter_n_children(grandchildren);
    g_variant_iter_free(grandchildren);
    g_variant_unref(props);
    g_variant_unref(child);
    entries.push_back(entry);
  }
  g_variant_iter_free(children);
  g_variant_unref(root_props);
  g_variant_unref(reply);
  return entries;
}

int tray_menu_id(BusClient& bus, const std::string& item, const std::string& label) {
  for (const MenuEntry& entry : read_tray_menu(bus, item)) {
    if (entry.label == label) return entry.id;
  }
  // -1 both when no label matched and when the menu could not be read; with duplicate labels, the
  // first entry wins.
  return -1;
}

bool click_tray_menu(BusClient& bus, const std::string& item, int id, const char* event) {
  // Sent to /MenuBar with int32 0 as data and 0 as timestamp; true whenever the call got a reply.
  GVariant* reply = bus.call(item, "/MenuBar", kTrayMenuInterface, "Event",
                             g_variant_new("(isvu)", id, event, g_variant_new_int32(0), 0u));
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

bool call_tray_item(BusClient& bus, const std::string& item, const char* method) {
  GVariant* reply =
      bus.call(item, kTrayItem, kTrayItemInterface, method, g_variant_new("(ii)", 100, 100));
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

TrayTooltip read_tray_tooltip(BusClient& bus, const std::string& item) {
  TrayTooltip seen;
  // Of the tooltip's fields, only the string after the (iiay) array is kept.
  if (GVariant* value = bus.property(item, kTrayItem, kTrayItemInterface, "ToolTip")) {
    const gchar* text = nullptr;
    g_variant_get(value, "(&s@a(iiay)&s&s)", nullptr, nullptr, &text, nullptr);
    seen.text = text;
    g_variant_unref(value);
  }
  // A missing property leaves its field empty, so the tooltip text is still returned without a
  // status.
  if (GVariant* value = bus.property(item, kTrayItem, kTrayItemInterface, "Status")) {
    seen.status = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
  }
  return seen;
}

bool tray_tooltip_becomes(BusClient& bus, const std::string& item, const std::string& text,
                          const std::string& status, TrayTooltip& seen) {
  // `seen` keeps the last reading even when the wait fails, so a test can report what the tray
  // showed.
  return eventually(
      [&] {
        seen = read_tray_tooltip(bus, item);
        return seen.text == text && seen.status == status;
      },
      kSafetyLimit);
}
