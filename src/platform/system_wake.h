#pragma once
// The system telling the program that waiting longer is pointless: it has resumed from sleep, or
// the network is back. On Linux: logind's PrepareForSleep(false) on the system bus and GIO's
// network monitor; on Windows: the power broadcast to the program's own window and the IP
// interface change notification. Each source is optional: where the system has none (no system
// bus, no logind, no monitor) nothing happens. The listener waits for the system to speak and
// never polls.

#include <chrono>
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
  // Waits until the listener has looked for its sources, which it does on its own thread so
  // that starting it never waits for the system; true when it watches at least one. For those
  // that must not miss an event sent right after the start, such as tests; `limit` is a safety
  // net.
  virtual bool wait_until_listening(std::chrono::milliseconds limit) = 0;
};

// Starts listening on a thread of its own, without waiting for the system's services. `on_wake`
// is called on the listener's thread for each event; it must not block for long. Where no source
// can be set up, the thread ends and nothing is ever called.
std::unique_ptr<WakeListener> listen_for_wake(std::function<void(WakeReason)> on_wake);

}  // namespace platform
