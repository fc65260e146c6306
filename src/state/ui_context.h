#pragma once
// The handle that every job holds instead of the GUI toolkit itself.

#include <memory>
#include <string>

class UiContext {
 public:
  virtual ~UiContext() = default;
  // The shared state changed: the window draws a new frame soon and the tray reads the state
  // again. Any thread; never blocks.
  virtual void state_changed() = 0;
  // Wakes the GUI loop for a new frame when nothing in the shared state changed (a click on the
  // tray, the window shown again, the system's look). Any thread; never blocks.
  virtual void request_repaint() = 0;
  // Opens an address in the web browser (only http and https addresses are opened).
  virtual void open_url(const std::string& url) = 0;
  // Asks the program to end as the tray's "Quit" ends it (an installer that was just started
  // takes over, or asks from outside); callable from any thread, never blocks.
  virtual void request_quit() = 0;
};

using UiContextPtr = std::shared_ptr<UiContext>;
