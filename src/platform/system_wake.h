#pragma once
// The system telling the program that waiting longer is pointless: it has resumed from sleep, or
// the network is back. On Linux: logind's PrepareForSleep(false) on the system bus and GIO's
// network monitor; on Windows: the power broadcast to the program's own window and the IP
// interface change notification. Each source is optional: where the system has none (no system
// bus, no logind, no monitor) nothing happens. The listener waits for the system to speak and
// never polls.

#include <functional>
#include <memory>

namespace platform {

enum class WakeReason {
  Resumed,      // the computer woke from sleep
  NetworkBack,  // a network became usable again
};

// Listens for as long as it lives; its thread is stopped and joined when it goes.
class WakeListener {
 public:
  virtual ~WakeListener() = default;
};

// Starts listening. `on_wake` is called on the listener's thread for each event; it must not
// block for long. None when no source at all could be set up.
std::unique_ptr<WakeListener> listen_for_wake(std::function<void(WakeReason)> on_wake);

}  // namespace platform
