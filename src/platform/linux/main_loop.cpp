/*
 * Quits a GLib loop from inside its own context: an idle source quits the loop when the context
 * first dispatches it.
 */
#include "platform/linux/main_loop.h"

namespace platform::linux_glib {

void quit_from_inside(GMainLoop* loop, GMainContext* context) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer quitting) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(quitting));
        return G_SOURCE_REMOVE;
      },
      g_main_loop_ref(loop), reinterpret_cast<GDestroyNotify>(&g_main_loop_unref));
  g_source_attach(source, context);
  // Once attached, the context holds the source, so our reference is dropped at once.
  g_source_unref(source);
}

}  // namespace platform::linux_glib
