#pragma once
// What the program does when the system resumes from sleep or the network comes back: every
// running wait before asking the service again ends within a few seconds (each drawn apart, and
// only on this computer), and the scan job makes a pass at once instead of at its next period.

#include <memory>

#include "platform/system_wake.h"
#include "state/app_state.h"
#include "state/job.h"
#include "state/queue.h"
#include "state/time_source.h"

// Brings the waits forward and wakes the scan job. Takes the state lock.
void on_system_wake(SharedState& shared, const Sender<WakeUp>& scan_wake, const TimeSource& time,
                    platform::WakeReason reason);

// Listens for the system's wake events for as long as it lives, on a thread of its own; starting
// it never waits for the system's services.
std::unique_ptr<platform::WakeListener> listen_for_wake_ups(SharedStatePtr shared,
                                                            Sender<WakeUp> scan_wake,
                                                            TimeSource time);
