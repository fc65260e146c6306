#include "platform/linux/notifications.h"

#include <utility>

namespace platform {
namespace {

constexpr char kNotifications[] = "org.freedesktop.Notifications";
constexpr char kNotificationsPath[] = "/org/freedesktop/Notifications";

}  // namespace

DesktopNotifications::DesktopNotifications(GDBusConnection* connection, GCancellable* cancellable,
                                           std::string app_name, std::function<void()> on_clicked)
    : connection_(connection),
      cancellable_(cancellable),
      app_name_(std::move(app_name)),
      on_clicked_(std::move(on_clicked)) {
  // The service tells every listener of every click, so only clicks on our own count.
  action_signal_ = g_dbus_connection_signal_subscribe(
      connection_, nullptr, kNotifications, "ActionInvoked", kNotificationsPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &DesktopNotifications::on_action, this, nullptr);
  closed_signal_ = g_dbus_connection_signal_subscribe(
      connection_, nullptr, kNotifications, "NotificationClosed", kNotificationsPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &DesktopNotifications::on_closed, this, nullptr);
}

DesktopNotifications::~DesktopNotifications() {
  g_dbus_connection_signal_unsubscribe(connection_, action_signal_);
  g_dbus_connection_signal_unsubscribe(connection_, closed_signal_);
}

void DesktopNotifications::show(const std::string& title, const std::string& text) {
  // The body is plain text, but many notification services read it as markup: a club or file
  // name holding "<" or "&" would be taken for tags and shown mangled, or not at all.
  gchar* body = g_markup_escape_text(text.c_str(), -1);
  // The "default" action is what a click on the notification itself does.
  const gchar* actions[] = {"default", "Open Kestrow", nullptr};
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  ++pending_calls_;
  g_dbus_connection_call(
      connection_, kNotifications, kNotificationsPath, kNotifications, "Notify",
      g_variant_new("(susss^as@a{sv}i)", app_name_.c_str(), 0u, "", title.c_str(), body, actions,
                    g_variant_builder_end(&hints), -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_,
      &DesktopNotifications::on_notified, this);
  g_free(body);
}

// The notification service's id for the notification; none came back without a service.
void DesktopNotifications::on_notified(GObject* connection, GAsyncResult* result,
                                       gpointer self_pointer) {
  auto* self = static_cast<DesktopNotifications*>(self_pointer);
  --self->pending_calls_;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, nullptr);
  if (reply == nullptr) return;
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  self->shown_.insert(id);
}

void DesktopNotifications::on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar*, GVariant* parameters, gpointer self_pointer) {
  auto* self = static_cast<DesktopNotifications*>(self_pointer);
  guint32 id = 0;
  const gchar* action = nullptr;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
  g_variant_get(parameters, "(u&s)", &id, &action);
  if (self->shown_.count(id) == 0 || g_strcmp0(action, "default") != 0) return;
  self->on_clicked_();
}

void DesktopNotifications::on_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar*, GVariant* parameters, gpointer self_pointer) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
  guint32 id = 0, reason = 0;
  g_variant_get(parameters, "(uu)", &id, &reason);
  static_cast<DesktopNotifications*>(self_pointer)->shown_.erase(id);
}

}  // namespace platform
