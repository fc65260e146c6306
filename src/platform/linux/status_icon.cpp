#include "platform/status_icon.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace platform {
namespace {

constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr int kMenuRevision = 1;
constexpr char kNotifications[] = "org.freedesktop.Notifications";
constexpr char kNotificationsPath[] = "/org/freedesktop/Notifications";

constexpr char kInterfaces[] = R"xml(<node>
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
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

// The pixels as the item's pixmaps carry them: ARGB32 in network byte order.
GVariant* pixmap_of(int width, int height, const std::vector<std::uint8_t>& rgba) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (width > 0 && height > 0 && rgba.size() == pixels * 4) {
    std::vector<std::uint8_t> argb(rgba.size());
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

// Runs `work` on the icon's thread, in its loop: bus calls and signals go out only from there.
template <typename Work>
void run_in(GMainContext* context, Work work) {
  auto* held = new Work(std::move(work));
  g_main_context_invoke_full(
      context, G_PRIORITY_DEFAULT,
      [](gpointer pointer) -> gboolean {
        (*static_cast<Work*>(pointer))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer pointer) { delete static_cast<Work*>(pointer); });
}

const StatusIconMenuItem* menu_item(const StatusIconContent& content, int id) {
  for (const StatusIconMenuItem& item : content.menu) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

bool wanted(GVariant* names, const char* name) {
  if (g_variant_n_children(names) == 0) return true;  // no names asks for all of them
  GVariantIter iter;
  g_variant_iter_init(&iter, names);
  const char* each = nullptr;
  while (g_variant_iter_next(&iter, "&s", &each)) {
    if (g_strcmp0(each, name) == 0) return true;
  }
  return false;
}

// The properties of one menu entry (id 0 is the menu itself), those in `names` or all.
GVariant* menu_properties(const StatusIconContent& content, int id, GVariant* names) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  const auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name)) {
      g_variant_builder_add(&props, "{sv}", name, value);
    } else {
      g_variant_unref(g_variant_ref_sink(value));
    }
  };
  if (id == 0) {
    add("children-display", g_variant_new_string("submenu"));
  } else if (const StatusIconMenuItem* item = menu_item(content, id)) {
    if (item->separator) {
      add("type", g_variant_new_string("separator"));
    } else {
      add("label", g_variant_new_string(item->label.c_str()));
      add("enabled", g_variant_new_boolean(TRUE));
    }
    add("visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&props);
}

// One entry of the layout with its children down to `depth` levels (-1: all).
GVariant* layout_of(const StatusIconContent& content, int id, int depth, GVariant* names) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (id == 0 && depth != 0) {
    for (const StatusIconMenuItem& item : content.menu) {
      g_variant_builder_add(&children, "v", layout_of(content, item.id, depth - 1, names));
    }
  }
  return g_variant_new("(i@a{sv}@av)", id, menu_properties(content, id, names),
                       g_variant_builder_end(&children));
}

class StatusNotifierIcon : public StatusIcon {
 public:
  StatusNotifierIcon(StatusIconContent content, std::function<void(StatusIconEvent)> on_event)
      : content_(std::move(content)),
        on_event_(std::move(on_event)),
        context_(g_main_context_new()),
        loop_(g_main_loop_new(context_, FALSE)),
        cancellable_(g_cancellable_new()) {
    thread_ = std::thread([this] { run(); });
  }

  ~StatusNotifierIcon() override {
    // The loop is told to end from inside, so that a stop before it has started is not lost.
    GSource* stop = g_idle_source_new();
    g_source_set_callback(
        stop,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(stop, context_);
    g_source_unref(stop);
    thread_.join();
    g_object_unref(cancellable_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  bool in_tray() const override { return in_tray_; }

  void show_look(StatusIconLook look) override {
    {
      std::lock_guard lock(look_mutex_);
      content_.tooltip = std::move(look.tooltip);
      content_.icon_rgba = std::move(look.icon_rgba);
      content_.needs_attention = look.needs_attention;
    }
    // A tray reads the properties again when told that they changed.
    run_in(context_, [this] {
      if (!serving_) return;
      emit("NewIcon", nullptr);
      emit("NewToolTip", nullptr);
      emit("NewStatus", g_variant_new("(s)", status()));
    });
  }

  void notify(std::string title, std::string text) override {
    run_in(context_, [this, title = std::move(title), text = std::move(text)] {
      if (!serving_) return;
      // The body is plain text, but many notification services read it as markup: a club or
      // file name holding "<" or "&" would be taken for tags and shown mangled, or not at all.
      gchar* body = g_markup_escape_text(text.c_str(), -1);
      // The "default" action is what a click on the notification itself does.
      const gchar* actions[] = {"default", "Open Kestrow", nullptr};
      GVariantBuilder hints;
      g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
      ++pending_calls_;
      g_dbus_connection_call(
          connection_, kNotifications, kNotificationsPath, kNotifications, "Notify",
          g_variant_new("(susss^as@a{sv}i)", content_.title.c_str(), 0u, "", title.c_str(), body,
                        actions, g_variant_builder_end(&hints), -1),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_,
          &StatusNotifierIcon::on_notified, this);
      g_free(body);
    });
  }

 private:
  void run() {
    g_main_context_push_thread_default(context_);
    if (connect()) {
      serve();
      g_main_loop_run(loop_);
      stop_serving();
    }
    g_main_context_pop_thread_default(context_);
  }

  bool connect() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address == nullptr) return false;
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return connection_ != nullptr;
  }

  void serve() {
    serving_ = true;
    interfaces_ = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
    // Clicks on the notifications: the service tells every listener, so only ours count.
    action_signal_ = g_dbus_connection_signal_subscribe(
        connection_, nullptr, kNotifications, "ActionInvoked", kNotificationsPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &StatusNotifierIcon::on_action, this, nullptr);
    closed_signal_ = g_dbus_connection_signal_subscribe(
        connection_, nullptr, kNotifications, "NotificationClosed", kNotificationsPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &StatusNotifierIcon::on_closed, this, nullptr);
    static const GDBusInterfaceVTable item_calls{
        &StatusNotifierIcon::on_item_call, &StatusNotifierIcon::on_item_property, nullptr, {}};
    static const GDBusInterfaceVTable menu_calls{
        &StatusNotifierIcon::on_menu_call, &StatusNotifierIcon::on_menu_property, nullptr, {}};
    item_object_ = g_dbus_connection_register_object(
        connection_, kItemPath, interfaces_->interfaces[0], &item_calls, this, nullptr, nullptr);
    menu_object_ = g_dbus_connection_register_object(
        connection_, kMenuPath, interfaces_->interfaces[1], &menu_calls, this, nullptr, nullptr);

    // The tray is watched before the item takes its name, so that anyone who sees the name (and
    // calls the item) is answered after the item has learnt whether a tray exists.
    watch_ =
        g_bus_watch_name_on_connection(connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       &StatusNotifierIcon::on_tray_appeared,
                                       &StatusNotifierIcon::on_tray_vanished, this, nullptr);

    // The name trays expect of an item; should it be taken, the connection's own name serves.
    const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 result = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
    }
    service_ = result == 1 ? name : g_dbus_connection_get_unique_name(connection_);
  }

  void stop_serving() {
    serving_ = false;
    g_cancellable_cancel(cancellable_);
    while (pending_calls_ > 0)
      g_main_context_iteration(context_, TRUE);
    g_bus_unwatch_name(watch_);
    g_dbus_connection_signal_unsubscribe(connection_, action_signal_);
    g_dbus_connection_signal_unsubscribe(connection_, closed_signal_);
    if (item_object_ != 0) g_dbus_connection_unregister_object(connection_, item_object_);
    if (menu_object_ != 0) g_dbus_connection_unregister_object(connection_, menu_object_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_object_unref(connection_);
    connection_ = nullptr;
    g_dbus_node_info_unref(interfaces_);
    in_tray_ = false;
  }

  static void on_tray_appeared(GDBusConnection* connection, const gchar*, const gchar*,
                               gpointer self_pointer) {
    auto* self = static_cast<StatusNotifierIcon*>(self_pointer);
    ++self->pending_calls_;
    g_dbus_connection_call(
        connection, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", self->service_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        self->cancellable_, &StatusNotifierIcon::on_registered, self);
  }

  static void on_registered(GObject* connection, GAsyncResult* result, gpointer self_pointer) {
    auto* self = static_cast<StatusNotifierIcon*>(self_pointer);
    --self->pending_calls_;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, nullptr);
    if (reply == nullptr) return;
    g_variant_unref(reply);
    self->in_tray_ = true;
  }

  // The notification service's id for the notification; none came back without a service.
  static void on_notified(GObject* connection, GAsyncResult* result, gpointer self_pointer) {
    auto* self = static_cast<StatusNotifierIcon*>(self_pointer);
    --self->pending_calls_;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, nullptr);
    if (reply == nullptr) return;
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    self->notifications_.insert(id);
  }

  static void on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer self_pointer) {
    auto* self = static_cast<StatusNotifierIcon*>(self_pointer);
    guint32 id = 0;
    const gchar* action = nullptr;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (self->notifications_.count(id) == 0 || g_strcmp0(action, "default") != 0) return;
    self->on_event_(status_icon_event::NoticeClicked{});
  }

  static void on_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer self_pointer) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    static_cast<StatusNotifierIcon*>(self_pointer)->notifications_.erase(id);
  }

  void emit(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_, nullptr, kItemPath, "org.kde.StatusNotifierItem",
                                  signal, parameters, nullptr);
  }

  const char* status() {
    std::lock_guard lock(look_mutex_);
    return content_.needs_attention ? "NeedsAttention" : "Active";
  }

  static void on_tray_vanished(GDBusConnection*, const gchar*, gpointer self_pointer) {
    static_cast<StatusNotifierIcon*>(self_pointer)->in_tray_ = false;
  }

  static void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                           gpointer self_pointer) {
    auto* self = static_cast<StatusNotifierIcon*>(self_pointer);
    // A primary click reveals; the menu is the tray's to show, and other clicks do nothing.
    if (g_strcmp0(method, "Activate") == 0) self->on_event_(status_icon_event::Activated{});
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* name, GError** error, gpointer self_pointer) {
    auto* self = static_cast<StatusNotifierIcon*>(self_pointer);
    std::lock_guard lock(self->look_mutex_);
    const StatusIconContent& content = self->content_;
    const auto pixmap = [&] {
      return pixmap_of(content.icon_width, content.icon_height, content.icon_rgba);
    };
    const std::string property = name;
    if (property == "Category") return g_variant_new_string("ApplicationStatus");
    if (property == "Id") return g_variant_new_string(content.id.c_str());
    if (property == "Title") return g_variant_new_string(content.title.c_str());
    if (property == "Status") {
      return g_variant_new_string(content.needs_attention ? "NeedsAttention" : "Active");
    }
    if (property == "WindowId") return g_variant_new_int32(0);
    if (property == "IconPixmap") return pixmap();
    if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (property == "Menu") return g_variant_new_object_path(kMenuPath);
    if (property == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", pixmap(), content.tooltip.c_str(), "");
    }
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") {
      return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    }
    if (property == "IconName" || property == "OverlayIconName" ||
        property == "AttentionIconName" || property == "AttentionMovieName") {
      return g_variant_new_string("");
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
  }

  static void on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self_pointer) {
    auto* self = static_cast<StatusNotifierIcon*>(self_pointer);
    const StatusIconContent& content = self->content_;
    const std::string name = method;
    const auto known = [&](int id) { return id == 0 || menu_item(content, id) != nullptr; };
    const auto invalid = [&] {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no such menu item");
    };

    if (name == "GetLayout") {
      gint32 parent = 0, depth = 0;
      GVariant* names = nullptr;
      g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
      if (known(parent)) {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u@(ia{sv}av))", static_cast<guint32>(kMenuRevision),
                                      layout_of(content, parent, depth, names)));
      } else {
        invalid();
      }
      g_variant_unref(names);
    } else if (name == "GetGroupProperties") {
      GVariant* ids = nullptr;
      GVariant* names = nullptr;
      g_variant_get(parameters, "(@ai@as)", &ids, &names);
      GVariantBuilder found;
      g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
      const auto add = [&](int id) {
        g_variant_builder_add(&found, "(i@a{sv})", id, menu_properties(content, id, names));
      };
      if (g_variant_n_children(ids) == 0) {
        add(0);
        for (const StatusIconMenuItem& item : content.menu)
          add(item.id);
      } else {
        gsize count = 0;
        const auto* each =
            static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
        for (gsize i = 0; i < count; ++i) {
          if (known(each[i])) add(each[i]);
        }
      }
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&found)));
      g_variant_unref(ids);
      g_variant_unref(names);
    } else if (name == "GetProperty") {
      gint32 id = 0;
      const gchar* property = nullptr;
      g_variant_get(parameters, "(i&s)", &id, &property);
      GVariant* only = g_variant_ref_sink(g_variant_new_strv(&property, 1));
      GVariant* props = g_variant_ref_sink(menu_properties(content, id, only));
      GVariant* value = g_variant_lookup_value(props, property, nullptr);
      if (known(id) && value != nullptr) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      } else {
        invalid();
      }
      if (value != nullptr) g_variant_unref(value);
      g_variant_unref(props);
      g_variant_unref(only);
    } else if (name == "Event") {
      gint32 id = 0;
      const gchar* event = nullptr;
      g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
      if (known(id)) {
        self->menu_event(id, event);
        g_dbus_method_invocation_return_value(invocation, nullptr);
      } else {
        invalid();
      }
    } else if (name == "EventGroup") {
      GVariantIter* events = nullptr;
      g_variant_get(parameters, "(a(isvu))", &events);
      GVariantBuilder unknown;
      g_variant_builder_init(&unknown, G_VARIANT_TYPE("ai"));
      gint32 id = 0;
      const gchar* event = nullptr;
      while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
        if (known(id)) {
          self->menu_event(id, event);
        } else {
          g_variant_builder_add(&unknown, "i", id);
        }
      }
      g_variant_iter_free(events);
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@ai)", g_variant_builder_end(&unknown)));
    } else if (name == "AboutToShow") {
      // The menu never changes, so a tray never needs to fetch it again.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (name == "AboutToShowGroup") {
      g_dbus_method_invocation_return_value(
          invocation,
          g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                        g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                            "no method %s", method);
    }
  }

  static GVariant* on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* name, GError** error, gpointer) {
    const std::string property = name;
    if (property == "Version") return g_variant_new_uint32(3);
    if (property == "TextDirection") return g_variant_new_string("ltr");
    if (property == "Status") return g_variant_new_string("normal");
    if (property == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
  }

  void menu_event(int id, const char* event) {
    const StatusIconMenuItem* item = menu_item(content_, id);
    if (item == nullptr || item->separator || g_strcmp0(event, "clicked") != 0) return;
    on_event_(status_icon_event::MenuClicked{id});
  }

  // The menu, the names and the sizes never change; the look changes under `look_mutex_`.
  std::mutex look_mutex_;
  StatusIconContent content_;
  const std::function<void(StatusIconEvent)> on_event_;
  GMainContext* const context_;
  GMainLoop* const loop_;
  GCancellable* const cancellable_;
  std::atomic<bool> in_tray_{false};
  // Used on the icon's thread only.
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* interfaces_ = nullptr;
  guint item_object_ = 0;
  guint menu_object_ = 0;
  guint watch_ = 0;
  guint action_signal_ = 0;
  guint closed_signal_ = 0;
  bool serving_ = false;
  std::set<guint32> notifications_;  // shown and not closed yet
  int pending_calls_ = 0;
  std::string service_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<StatusIcon> create_status_icon(StatusIconContent content,
                                               std::function<void(StatusIconEvent)> on_event) {
  return std::make_unique<StatusNotifierIcon>(std::move(content), std::move(on_event));
}

}  // namespace platform
