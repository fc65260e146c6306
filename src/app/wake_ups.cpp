/*
 * Turns system wake events into action: each event logs its reason, brings waiting requests
 * forward under the state lock, then wakes the scan job.
 */
#include "app/wake_ups.h"

#include "log/log.h"

void on_system_wake(SharedState& shared, const Sender<WakeUp>& scan_wake, const TimeSource& time,
                    platform::WakeReason reason) {
  log_event(LogLevel::Info, reason == platform::WakeReason::Resumed
                                ? "the system resumed: waiting requests come forward"
                                : "the network is back: waiting requests come forward");
  // The lock is a temporary released at the end of this statement, before the scan job is woken.
  bring_waits_forward(*shared.lock(), time);
  scan_wake.send(WakeUp{});
}

std::unique_ptr<platform::WakeListener> listen_for_wake_ups(SharedStatePtr shared,
                                                            Sender<WakeUp> scan_wake,
                                                            TimeSource time) {
  // The callback owns its own state pointer, sender and clock, so it stays valid for as long as
  // the listener calls it.
  return platform::listen_for_wake([shared = std::move(shared), scan_wake = std::move(scan_wake),
                                    time = std::move(time)](platform::WakeReason reason) {
    on_system_wake(*shared, scan_wake, time, reason);
  });
}
