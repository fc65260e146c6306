#pragma once
// GLib main loops run on threads of their own (the tray icon, the folder dialog's wait, the
// system's look and wake-ups); another thread ends them.

#include <glib.h>

namespace platform::linux_glib {

// Ends a loop that runs, or is about to run, on another thread: a source on the loop's own
// context quits it, so that an end asked for before the loop has started is not lost. The source
// holds the loop until it has run.
void quit_from_inside(GMainLoop* loop, GMainContext* context);

}  // namespace platform::linux_glib
