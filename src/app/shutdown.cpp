#include "app/shutdown.h"

#include <cstdio>
#include <cstdlib>

void abandon_folder_picker(App& app) {
  if (app.open_picker) app.open_picker->abandon();
}

ShutdownWait real_shutdown_wait() {
  return [](Receiver<Finished>& finished, std::chrono::milliseconds timeout) {
    return finished.receive_for(timeout);
  };
}

bool shut_down(App& app, const TimeSource& time, const ShutdownWait& wait,
               std::chrono::milliseconds limit) {
  const auto deadline = time.monotonic() + limit;
  app.tray_watch = {};
  app.tray.reset();
  abandon_folder_picker(app);
  // A request in flight is cut short; what a job had not stored yet is dropped, as when it fails.
  app.background.stop();

  // The errands first: one that finishes may hand the writer the settings it changed. Each says
  // when it is done; the wait for it ends then or at the deadline, whichever comes first.
  // Named, not bound: a lambda may not capture a structured binding in every compiler we use.
  auto queue = make_queue<Finished>();
  Sender<Finished>& done = queue.first;
  Receiver<Finished>& finished = queue.second;
  const auto finishes_in_time = [&](const auto& worker_when_idle) {
    worker_when_idle([done = done] { done.send(Finished{}); });
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - time.monotonic());
    return left > std::chrono::milliseconds(0) && wait(finished, left) == ReceiveStatus::Received;
  };
  const bool all_finished =
      finishes_in_time([&](auto tell) { app.errands.when_idle(std::move(tell)); }) &&
      finishes_in_time([&](auto tell) { app.config_writer.when_flushed(std::move(tell)); });
  if (all_finished) return true;
  app.errands.abandon();
  app.config_writer.abandon();
  return false;
}

void leave_now(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}
