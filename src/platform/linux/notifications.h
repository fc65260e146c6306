#pragma once
// Notifications through the desktop's notification service (org.freedesktop.Notifications), for
// the tray icon: shows them and reports a click on one of its own. Used on the thread whose main
// context serves the connection, and only there.

#include <gio/gio.h>

#include <functional>
#include <set>
#include <string>

namespace platform {

class DesktopNotifications {
 public:
  // Listens on `connection` for clicks on notifications; `on_clicked` runs on the connection's
  // thread. Calls in flight end (cancelled or answered) once `cancellable` is cancelled.
  DesktopNotifications(GDBusConnection* connection, GCancellable* cancellable, std::string app_name,
                       std::function<void()> on_clicked);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Asks the service to show a notification; without a service nothing is shown.
  void show(const std::string& title, const std::string& text);
  // Calls sent and not answered yet: the connection must not go before they end.
  int pending_calls() const { return pending_calls_; }

 private:
  static void on_notified(GObject* connection, GAsyncResult* result, gpointer self);
  static void on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer self);
  static void on_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer self);

  GDBusConnection* const connection_;
  GCancellable* const cancellable_;
  const std::string app_name_;
  const std::function<void()> on_clicked_;
  guint action_signal_ = 0;
  guint closed_signal_ = 0;
  std::set<guint32> shown_;  // shown and not closed yet
  int pending_calls_ = 0;
};

}  // namespace platform
