#pragma once
// A thread that runs the tasks handed to it one after another, in the order handed over, so that
// whoever hands them over never waits for them. Its queue keeps every task, or only the newest
// one still waiting (for work where only the last word counts, such as writing the settings).
// Every member may be called from any thread; tasks run outside the thread's lock.

#include <chrono>
#include <functional>
#include <memory>

enum class QueuePolicy {
  KeepAll,     // every task runs, in the order handed over
  KeepLatest,  // a task handed over replaces the one still waiting (never the one running)
};

class TaskThread {
 public:
  explicit TaskThread(QueuePolicy policy);
  // Finishes the tasks already handed over, then joins the thread.
  ~TaskThread();
  TaskThread(TaskThread&&) noexcept;
  // Finishes and joins the thread being replaced first.
  TaskThread& operator=(TaskThread&&) noexcept;

  // Queues a task; never waits for the one running. A task that throws ends itself only.
  void post(std::function<void()> task);
  // A task is running or waiting.
  bool busy();
  // Waits until every task handed over so far has run.
  void wait_until_idle();
  // The same, for at most `timeout`; true when they have.
  bool wait_until_idle_for(std::chrono::milliseconds timeout);
  // Calls `tell` once no task is running or waiting: at once on the caller's thread when none is,
  // else on its own thread right after the last one. Never called once abandoned. For a
  // caller that waits on its own terms (its own clock, several threads at once).
  void when_idle(std::function<void()> tell);
  // Gives up on a task that would not finish: the waiting ones are dropped and the thread is left
  // to run on without an owner, so that the destructor neither waits nor joins. Only for the way
  // out, when the process ends right after.
  void abandon();

 private:
  struct Shared;
  // None once moved from or abandoned. Shared with the thread, so that one left running keeps
  // what it uses.
  std::shared_ptr<Shared> shared_;
};
