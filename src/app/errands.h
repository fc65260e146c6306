#pragma once
// Slow calls that the window asks for (the folder picker, the start-with-the-system entry, the
// credential store) run one after another on a thread of their own, so that no frame waits for a
// dialog, the disk or D-Bus. Each errand publishes its own outcome under the state lock and says
// that the state changed; running them in the order asked keeps, say, removing a token ahead of
// storing the next one.

#include <chrono>
#include <functional>
#include <utility>

#include "thread/task_thread.h"

class Errands {
 public:
  // Destroying the errands finishes those already asked for (a change the user made is not
  // dropped), then joins the thread.

  // An errand that throws ends itself only; errands report their own failures.
  void run(std::function<void()> errand) { thread_.post(std::move(errand)); }
  // An errand is running or waiting; screens disable what would start a second folder picker.
  bool busy() { return thread_.busy(); }
  // Waits until every errand asked for so far has finished.
  void wait_until_idle() { thread_.wait_until_idle(); }
  // The same, for at most `timeout`; true when they have finished.
  bool wait_until_idle_for(std::chrono::milliseconds timeout) {
    return thread_.wait_until_idle_for(timeout);
  }
  // Calls `tell` once every errand asked for so far has finished (TaskThread::when_idle).
  void when_idle(std::function<void()> tell) { thread_.when_idle(std::move(tell)); }
  // Gives up on an errand that would not finish: the waiting ones are dropped and the thread is
  // left to run on without an owner, so that the destructor neither waits nor joins. Only for the
  // way out, when the process ends right after.
  void abandon() { thread_.abandon(); }

 private:
  TaskThread thread_{QueuePolicy::KeepAll};
};
