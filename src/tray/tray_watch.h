#pragma once
// Keeps the tray icon saying how things stand, and tells the player when they must act. It reads
// the state on a thread of its own, only when the state may have changed (the jobs and errands
// ask for a repaint after every change, and the frame after its own) or when time alone changes
// the reading: an idle frame costs it nothing, and no frame waits for the bus or the shell. The
// object stops and joins its thread when it goes.

#include <chrono>
#include <functional>
#include <memory>

#include "state/app_state.h"
#include "state/queue.h"
#include "state/time_source.h"
#include "state/ui_context.h"
#include "tray/tray_icon.h"

// A request to read the state again.
struct LookAgain {};

// How the watch waits for the next request: one arrives, the timeout passes, or the queue closes.
using LookAgainWait = std::function<ReceiveStatus(Receiver<LookAgain>&, std::chrono::milliseconds)>;

struct TrayWatchParts {
  SharedStatePtr state;
  TrayIcon* icon = nullptr;  // outlives the watch
  TimeSource time;
  // The window is on screen and has the focus: the player sees for themselves, so nothing is
  // notified. Any thread; never blocks.
  std::function<bool()> window_in_front;
  LookAgainWait wait;  // empty: the real wait
};

class TrayWatch {
 public:
  TrayWatch();  // watches nothing
  // Reads at once, then on every request that arrives on `requests`; `stop` is a sender of the
  // same queue, which the watch shuts when it goes.
  TrayWatch(TrayWatchParts parts, Sender<LookAgain> stop, Receiver<LookAgain> requests);
  ~TrayWatch();
  TrayWatch(TrayWatch&&) noexcept;
  TrayWatch& operator=(TrayWatch&&) noexcept;

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

// The jobs' handle on the user interface, which also asks the tray to look again with every
// repaint request: a job changes the state, then asks for a repaint.
UiContextPtr with_tray_requests(UiContextPtr ui, Sender<LookAgain> requests);
