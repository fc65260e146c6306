#pragma once
// A thread that runs the tasks handed to it one after another, in the order handed over, so that
// whoever hands them over never waits for them. Its queue keeps every task, or only the newest
// one still waiting (for work where only the last word counts, such as writing the settings).
// Every member may be called from any thread; tasks run outside the worker's lock.

#include <chrono>
#include <functional>
#include <memory>

enum class QueuePolicy {
  KeepAll,     // every task runs, in the order handed over
  KeepLatest,  // a task handed over replaces the one still waiting (never the one running)
};

class WorkerThread {
 public:
  explicit WorkerThread(QueuePolicy policy);
  // Finishes the tasks already handed over, then joins the thread.
  ~WorkerThread();
  WorkerThread(WorkerThread&&) noexcept;
  // Finishes and joins the worker being replaced first.
  WorkerThread& operator=(WorkerThread&&) noexcept;

  // Queues a task; never waits for the one running. A task that throws ends itself only.
  void post(std::function<void()> task);
  // A task is running or waiting.
  bool busy();
  // Waits until every task handed over so far has run.
  void wait_until_idle();
  // The same, for at most `timeout`; true when they have.
  bool wait_until_idle_for(std::chrono::milliseconds timeout);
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
