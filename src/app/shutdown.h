#pragma once
// The way out, whatever asked for it (the tray's "Quit", the window closed where no tray holds
// the icon, the end of the GUI loop): the program leaves nothing behind that the user would see or
// miss. GUI thread only, after the last frame.

#include <chrono>

#include <functional>

#include "app/app.h"
#include "state/queue.h"
#include "state/time_source.h"

// How long the settings writer and the errands may take, in all, to finish what they were handed.
inline constexpr std::chrono::milliseconds kShutdownLimit{2000};

// What the errands and the settings writer send when they have finished.
struct Finished {};

// How the way out waits for them: at most `timeout` on its clock for the next message. The real
// one waits on the queue itself; tests put in one that follows their clock.
using ShutdownWait = std::function<ReceiveStatus(Receiver<Finished>&, std::chrono::milliseconds)>;
ShutdownWait real_shutdown_wait();

// Takes down a folder dialog that is still waiting for the user; whatever it would have chosen
// is dropped. Harmless when none is open.
void abandon_folder_picker(App& app);

// In this order: the tray stops reading the state and its icon goes (so the user sees the quit at
// once and the tray keeps no dead icon); an open folder dialog is abandoned; the jobs stop and are
// joined; then the errands and the settings writer finish what they were handed, all within `limit`
// on `time`'s clock (waited through `wait`, never by looking again and again). True when everything
// finished. False when something was still running at the limit: it is left running without an
// owner, and the process must end at once (`leave_now`), without destroying the App.
bool shut_down(App& app, const TimeSource& time, const ShutdownWait& wait = real_shutdown_wait(),
               std::chrono::milliseconds limit = kShutdownLimit);

// Ends the process with `code` after flushing its output, leaving behind threads that would not
// finish.
[[noreturn]] void leave_now(int code);
