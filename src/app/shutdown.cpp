#include "app/shutdown.h"

#include <cstdio>
#include <cstdlib>

namespace {

// How long one look at the errands or the writer waits before the clock is read again.
constexpr std::chrono::milliseconds kLookInterval{20};

}  // namespace

void abandon_folder_picker(App& app) {
  if (app.open_picker) app.open_picker->abandon();
}

bool shut_down(App& app, const TimeSource& time, std::chrono::milliseconds limit) {
  const auto deadline = time.monotonic() + limit;
  app.tray_watch = {};
  app.tray.reset();
  abandon_folder_picker(app);
  // A request in flight is cut short; what a job had not stored yet is dropped, as when it fails.
  app.background.stop();

  for (;;) {
    // The errands first: one that finishes may hand the writer the settings it changed.
    if (app.errands.wait_until_idle_for(kLookInterval) &&
        app.config_writer.flush_for(kLookInterval)) {
      return true;
    }
    if (time.monotonic() >= deadline) break;
  }
  app.errands.abandon();
  app.config_writer.abandon();
  return false;
}

void leave_now(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}
