// The StatusNotifierItem: the icon, its tooltip and its status on the session bus, registered
// with the tray whenever one is there. The menu it points trays at and the notifications it
// shows are served beside it (dbus_menu.h, notifications.h), on the same thread.

#include "platform/status_icon.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/dbus_menu.h"
#include "platform/linux/main_loop.h"
#include "platform/linux/notifications.h"

namespace platform {
namespace {

constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";

// Introspection data for the item object at kItemPath, parsed in serve. Every property listed here
// is answered by on_item_property, and every method by on_item_call.
constexpr char kItemInterface[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="Activate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="Scroll"><arg name="delta" type="i"/><arg name="orientation" type="s"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The pixels as the item's pixmaps carry them: ARGB32 in network byte order.
GVariant* pixmap_of(int width, int height, const std::vector<std::uint8_t>& rgba) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  // The pixel count is computed in size_t so width * height cannot overflow an int. A wrong buffer
  // size or a dimension of zero or less gives an empty array, meaning no pixmap.
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (width > 0 && height > 0 && rgba.size() == pixels * 4) {
    std::vector<std::uint8_t> argb(rgba.size());
    // Each pixel's alpha byte moves to the front: RGBA 10 20 30 255 becomes 255 10 20 30.
    for (std::size_t i = 0; i < argb.size(); i += 4) {
      argb[i] = rgba[i + 3];
      argb[i + 1] = rgba[i];
      argb[i + 2] = rgba[i + 1];
      argb[i + 3] = rgba[i + 2];
    }
    g_variant_builder_add(
        &pixmaps, "(ii@ay)", width, height,
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
  }
  return g_variant_builder_end(&pixmaps);
}

// The item's Status: a tray may make an item that needs attention stand out.
const char* item_status(bool needs_attention) {
  return needs_attention ? "NeedsAttention" : "Active";
}

// The tray icon lives on a thread of its own with a private GMainContext. That thread connects to
// the session bus, serves the item and menu objects and runs the loop. Public methods, called from
// other threads, change content_ under content_mutex_ and hand bus work to the loop through post.
// in_tray_ is atomic because the loop thread writes it and any thread reads it.
class StatusNotifierIcon : public StatusIcon {
 public:
  StatusNotifierIcon(StatusIconContent content, std::function<void(StatusIconEvent)> on_event)
      : content_(std::move(content)),
        on_event_(std::move(on_event)),
        context_(g_main_context_new()),
        loop_(g_main_loop_new(context_, FALSE)),
        cancellable_(g_cancellable_new()) {
    // thread_ is declared last, so every member run uses is initialised before the thread starts.
    thread_ = std::thread([this] { run(); });
  }

  // The thread is joined before the cancellable, loop and context are released, since run and
  // stop_serving use all three.
  ~StatusNotifierIcon() override {
    // The loop is told to end from inside, so that a stop before it has started is not lost.
    linux_glib::quit_from_inside(loop_, context_);
    thread_.join();
    g_object_unref(cancellable_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  bool in_tray() const override { return in_tray_; }

  // The look changes under the lock on the caller's thread; the signals go out later on the loop
  // thread.
  void show_look(StatusIconLook look) override {
    {
      std::lock_guard lock(content_mutex_);
      content_.tooltip = std::move(look.tooltip);
      content_.icon_rgba = std::move(look.icon_rgba);
      content_.needs_attention = look.needs_attention;
    }
    // A tray reads the properties again when told that they changed.
    post([this] {
      // serving_ is false if connect failed or stop_serving has run; the posted work then does
      // nothing.
      if (!serving_) return;
      emit("NewIcon", nullptr);
      emit("NewToolTip", nullptr);
      // The status is read when the work runs, so it reflects the latest look even if several
      // calls were posted.
      emit("NewStatus", g_variant_new("(s)", status()));
    });
  }

  void notify(std::string title, std::string text) override {
    post([this, title = std::move(title), text = std::move(text)] {
      if (serving_) notifications_->show(title, text);
    });
  }

  void show_menu(std::vector<StatusIconMenuItem> menu) override {
    DbusMenuUpdate update;
    unsigned revision = 0;
    {
      std::lock_guard lock(content_mutex_);
      // An unchanged menu sends nothing and leaves the revision as it is.
      if (menu == content_.menu) return;
      update = dbus_menu_update(content_.menu, menu);
      content_.menu = std::move(menu);
      // Only layout changes count: from 1, the first layout change makes 2, and LayoutUpdated
      // carries that number.
      if (update.layout) revision = ++menu_revision_;
    }
    std::shared_ptr<GVariant> properties;
    if (update.properties != nullptr) {
      // g_variant_ref_sink gives the shared_ptr a reference of its own, kept until the last copy
      // of the posted lambda goes.
      properties.reset(g_variant_ref_sink(update.properties), g_variant_unref);
    }
    // A tray that shows the menu reads what changed again.
    post([this, layout = update.layout, revision, properties] {
      if (!serving_) return;
      if (properties) emit_menu("ItemsPropertiesUpdated", properties.get());
      if (layout) emit_menu("LayoutUpdated", g_variant_new("(ui)", revision, 0));
    });
  }

 private:
  // Runs `work` on the icon's thread, in its loop: bus calls and signals go out only from there.
  // The work travels through a queue under a lock of ours; GLib only wakes the loop for it.
  void post(std::function<void()> work) {
    {
      std::lock_guard lock(inbox_mutex_);
      inbox_.push_back(std::move(work));
    }
    // Each call posts one wake-up, but run_posted empties the whole inbox, so a later wake-up may
    // find nothing to do.
    g_main_context_invoke(
        context_,
        [](gpointer self) -> gboolean {
          static_cast<StatusNotifierIcon*>(self)->run_posted();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void run_posted() {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(inbox_mutex_);
      // Work runs after the lock is released, so a caller of post is never blocked while work
      // runs.
      work.swap(inbox_);
    }
    for (const auto& item : work)
      item();
  }

  void run() {
    // As the thread's default context, context_ receives the async replies, signal callbacks and
    // name-watch events set up on this thread, so loop_ dispatches them.
    g_main_context_push_thread_default(context_);
    if (connect()) {
      serve();
      // Blocks until the source from quit_from_inside quits the loop.
      g_main_loop_run(loop_);
      // If connect fails, nothing is served: serving_ stays false and in_tray_ stays false.
      stop_serving();
    }
    g_main_context_pop_thread_default(context_);
  }

  bool connect() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address == nullptr) return false;
    // A connection of its own, made with the message-bus flags so that it registers on the bus and
    // gets a unique name; stop_serving closes it.
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return connection_ != nullptr;
  }

  void serve() {
    // Set first: posted work and stop_serving act on the connection only while this is true.
    serving_ = true;
    item_interface_ = g_dbus_node_info_new_for_xml(kItemInterface, nullptr);
    menu_interface_ = g_dbus_node_info_new_for_xml(kDbusMenuInterface, nullptr);
    notifications_ = std::make_unique<DesktopNotifications>(
        connection_, cancellable_, content_.title,
        [this] { on_event_(status_icon_event::NoticeClicked{}); });
    // The tables are static; the callbacks find the icon through the user data passed with them.
    static const GDBusInterfaceVTable item_calls{
        &StatusNotifierIcon::on_item_call, &StatusNotifierIcon::on_item_property, nullptr, {}};
    static const GDBusInterfaceVTable menu_calls{
        &StatusNotifierIcon::on_menu_call, &StatusNotifierIcon::on_menu_property, nullptr, {}};
    // A failed registration returns 0, which stop_serving checks before unregistering.
    item_object_ =
        g_dbus_connection_register_object(connection_, kItemPath, item_interface_->interfaces[0],
                                          &item_calls, this, nullptr, nullptr);
    menu_object_ =
        g_dbus_connection_register_object(connection_, kMenuPath, menu_interface_->interfaces[0],
                                          &menu_calls, this, nullptr, nullptr);

    // The tray is watched before the item takes its name, so that anyone who sees the name (and
    // calls the item) is answered after the item has learnt whether a tray exists.
    watch_ =
        g_bus_watch_name_on_connection(connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       &StatusNotifierIcon::on_tray_appeared,
                                       &StatusNotifierIcon::on_tray_vanished, this, nullptr);

    // The name trays expect of an item; should it be taken, the connection's own name serves.
    const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    // A blocking RequestName call. A reply of 1 means this connection is now the name's primary
    // owner; any other reply, or a failed call, leaves result 0. Example: pid 4242 asks for
    // org.kde.StatusNotifierItem-4242-1.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 result = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
    }
    // service_ is the name on_tray_appeared registers with the watcher.
    service_ = result == 1 ? name : g_dbus_connection_get_unique_name(connection_);
  }

  // Teardown order matters. Cancelling first makes outstanding calls end; the context is then
  // iterated until every reply callback has run, since they use this object and its notifications.
  // Only then are the watch, the notification subscriptions and the objects dropped, and the
  // connection closed.
  void stop_serving() {
    serving_ = false;
    g_cancellable_cancel(cancellable_);
    // Blocking iterations: each waits for at least one event to dispatch.
    while (pending_calls_ + notifications_->pending_calls() > 0)
      g_main_context_iteration(context_, TRUE);
    g_bus_unwatch_name(watch_);
    notifications_.reset();
    if (item_object_ != 0) g_dbus_connection_unregister_object(connection_, item_object_);
    if (menu_object_ != 0) g_dbus_connection_unregister_object(connection_, menu_object_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    // Non-blocking iterations run whatever closing left queued, before the connection is released.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_object_unref(connection_);
    connection_ = nullptr;
    g_dbus_node_info_unref(item_interface_);
    g_dbus_node_info_unref(menu_interface_);
    in_tray_ = false;
  }

  static void on_tray_appeared(GDBusConnection* connection, const gchar*, const gchar*,
                               gpointer self_pointer) {
    auto* self = static_cast<StatusNotifierIcon*>(self_pointer);
    // Counted so that stop_serving waits for this reply before the object goes away.
    ++self->pending_calls_;
    g_dbus_connection_call(
        connection, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", self->service_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        self->cancellable_, &StatusNotifierIcon::on_registered, self);
  }

  // An error reply, including one caused by cancellation, leaves in_tray_ unchanged.
  static void on_registered(GObject* connection, GAsyncResult* result, gpointer self_pointer) {
    auto* self = static_cast<StatusNotifierIcon*>(self_pointer);
    --self->pending_calls_;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, nullptr);
    if (reply == nullptr) return;
    g_variant_unref(reply);
    // in_tray_ becomes true only once a watcher has accepted the registration.
    self->in_tray_ = true;
  }

  void emit(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_, nullptr, kItemPath, "org.kde.StatusNotifierItem",
                                  signal, parameters, nullptr);
  }

  void emit_menu(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_, nullptr, kMenuPath, "com.canonical.dbusmenu", signal,
                                  parameters, nullptr);
  }

  // Takes content_mutex_ itself, so callers must not hold it.
  const char* status() {
    std::lock_guard lock(content_mutex_);
    return item_status(content_.needs_attention);
  }

  // If a tray appears again, on_tray_appeared fires and registers anew.
  static void on_tray_vanished(GDBusConnection*, const gchar*, gpointer self_pointer) {
    static_cast<StatusNotifierIcon*>(self_pointer)->in_tray_ = false;
  }

  static void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                           gpointer self_pointer) {
    auto* self = static_cast<StatusNotifierIcon*>(self_pointer);
    // A primary click reveals; the menu is the tray's to show, and other clicks do nothing.
    if (g_strcmp0(method, "Activate") == 0) self->on_event_(status_icon_event::Activated{});
    // Every method, including ContextMenu, SecondaryActivate and Scroll, gets an empty reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* name, GError** error, gpointer self_pointer) {
    auto* self = static_cast<StatusNotifierIcon*>(self_pointer);
    // Held for the whole lookup, since the look may change on another thread; pixmap_of also runs
    // under it.
    std::lock_guard lock(self->content_mutex_);
    const StatusIconContent& content = self->content_;
    const auto pixmap = [&] {
      return pixmap_of(content.icon_width, content.icon_height, content.icon_rgba);
    };
    const std::string property = name;
    if (property == "Category") return g_variant_new_string("ApplicationStatus");
    if (property == "Id") return g_variant_new_string(content.id.c_str());
    if (property == "Title") return g_variant_new_string(content.title.c_str());
    if (property == "Status") return g_variant_new_string(item_status(content.needs_attention));
    if (property == "WindowId") return g_variant_new_int32(0);
    if (property == "IconPixmap") return pixmap();
    if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (property == "Menu") return g_variant_new_object_path(kMenuPath);
    if (property == "ToolTip") {
      // The tooltip tuple: an empty icon name, the icon's pixmap, the tooltip text as the title,
      // and an empty description.
      return g_variant_new("(s@a(iiay)ss)", "", pixmap(), content.tooltip.c_str(), "");
    }
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") {
      return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    }
    if (property == "IconName" || property == "OverlayIconName" ||
        property == "AttentionIconName" || property == "AttentionMovieName") {
      return g_variant_new_string("");
    }
    // Any other name is answered with UnknownProperty.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
  }

  static void on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self_pointer) {
    auto* self = static_cast<StatusNotifierIcon*>(self_pointer);
    DbusMenuReply reply;
    {
      std::lock_guard lock(self->content_mutex_);
      // Only the reply is computed under the lock. on_event_ and the answer go out after it is
      // released, so a handler that calls show_menu or show_look does not block on content_mutex_.
      reply = dbus_menu_reply(self->content_.menu, self->menu_revision_, method, parameters);
    }
    switch (reply.error) {
      case DbusMenuError::None:
        // Clicks are reported before the method call is answered.
        for (int id : reply.clicked)
          self->on_event_(status_icon_event::MenuClicked{id});
        g_dbus_method_invocation_return_value(invocation, reply.value);
        break;
      case DbusMenuError::NoSuchItem:
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "no such menu item");
        break;
      case DbusMenuError::UnknownMethod:
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "no method %s", method);
        break;
    }
  }

  static GVariant* on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* name, GError** error, gpointer) {
    GVariant* value = dbus_menu_property(name);
    if (value == nullptr) {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    }
    return value;
  }

  // The names and the sizes never change; the look and the menu change under `content_mutex_`.
  std::mutex content_mutex_;
  // Starts at 1; each layout change in show_menu raises it by one.
  unsigned menu_revision_ = 1;  // counts the menu's layouts, under `content_mutex_`
  StatusIconContent content_;
  const std::function<void(StatusIconEvent)> on_event_;
  GMainContext* const context_;
  GMainLoop* const loop_;
  GCancellable* const cancellable_;
  std::atomic<bool> in_tray_{false};
  std::mutex inbox_mutex_;
  std::vector<std::function<void()>> inbox_;
  // Used on the icon's thread only.
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* item_interface_ = nullptr;
  GDBusNodeInfo* menu_interface_ = nullptr;
  std::unique_ptr<DesktopNotifications> notifications_;
  guint item_object_ = 0;
  guint menu_object_ = 0;
  guint watch_ = 0;
  // Used on the loop thread only: posted work checks it, and stop_serving clears it first.
  bool serving_ = false;
  // Calls to the watcher still waiting for a reply.
  int pending_calls_ = 0;
  std::string service_;
  std::thread thread_;
};

}  // namespace

// Returns at once: the icon reaches the tray only after the background thread connects and a
// watcher accepts it, which in_tray then reports.
std::unique_ptr<StatusIcon> create_status_icon(StatusIconContent content,
                                               std::function<void(StatusIconEvent)> on_event) {
  return std::make_unique<StatusNotifierIcon>(std::move(content), std::move(on_event));
}

}  // namespace platform
