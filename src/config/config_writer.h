#pragma once
// Writes config.json on a thread of its own, so that a switch flipped in the window never makes a
// frame wait for the disk. Only the newest settings matter: a save asked for while another is
// being written replaces any that is still waiting, and what ends up on disk is always the last
// one handed over. Handing over never waits for the disk; callers hand the settings over while
// they hold the lock that orders their changes, so the last handed over is also the newest.

#include <chrono>
#include <functional>
#include <utility>

#include "config/config.h"
#include "thread/task_thread.h"

class ConfigWriter {
 public:
  // Destroying the writer writes what is still waiting, then joins the thread: settings changed
  // just before quitting are kept.

  // Queues these settings to be written, replacing any still waiting.
  void save(const Config& config);
  // Waits until everything handed over so far is on disk.
  void flush() { thread_.wait_until_idle(); }
  // Calls `tell` once everything handed over so far is on disk (TaskThread::when_idle).
  void when_flushed(std::function<void()> tell) { thread_.when_idle(std::move(tell)); }
  // Gives up on a write that would not finish (a disk that hangs): the thread is left to run on
  // without an owner, so that the destructor neither waits nor joins. Only for the way out, when
  // the process ends right after.
  void abandon() { thread_.abandon(); }

 private:
  TaskThread thread_{QueuePolicy::KeepLatest};
};
