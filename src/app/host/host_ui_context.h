#pragma once
// The UI context of the window host: the handle every job holds to wake the GUI loop, and the
// requests that reach the loop from other threads (show the window, quit).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "state/ui_context.h"

// The handle the jobs hold: a change of the state or a repaint request wakes the GUI loop from
// any thread.
class HostUiContext : public UiContext {
 public:
  // The window reads the state at every frame: a change asks for a frame, nothing more.
  void state_changed() override { request_repaint(); }
  void request_repaint() override;
  void open_url(const std::string& url) override;
  void request_quit() override;
  bool take_quit_request() { return quit_.exchange(false); }

  // Repaint requests reach the loop only between these two calls; before and after they are
  // dropped, so that a late job cannot touch a window system that has gone.
  void attach();
  void detach();

  // Asks the loop to show its window again (from the single-instance listener).
  void request_reveal();
  bool take_reveal_request() { return reveal_.exchange(false); }

  // While the window is hidden in the tray the loop waits here instead of on the window system,
  // which has nothing to say to a hidden window: a wait costs one wake-up and no round trips.
  void set_hidden(bool hidden);
  // Waits until a repaint request or the timeout; true when a request came.
  bool wait_while_hidden(std::chrono::duration<double> timeout);

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool attached_ = false;
  bool hidden_ = false;
  bool repaint_requested_ = false;
  std::atomic<bool> reveal_{false};
  std::atomic<bool> quit_{false};
};
