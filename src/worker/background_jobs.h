#pragma once
// The owner of every background thread: the sync and scan jobs that live as long as the window,
// and any device sign-in. When the owner goes (the window has closed) it stops them: waits end
// at once, a transfer in flight is cut short, queued work is dropped, and each thread is joined
// before anything it uses is gone, so quitting never waits out a slow request.

#include <memory>

#include "state/app_state.h"
#include "state/job.h"
#include "state/queue.h"
#include "state/stop_signal.h"
#include "state/ui_context.h"
#include "worker/sign_in_job.h"

// The ends of the two queues that the long-lived jobs work from.
struct JobQueues {
  Receiver<Job> jobs_in;     // the sync job's end
  Sender<Job> jobs_out;      // the scan job's end
  Receiver<WakeUp> wake_in;  // the scan job's end
};

class BackgroundJobs {
 public:
  BackgroundJobs();  // owns no thread yet
  ~BackgroundJobs();
  BackgroundJobs(BackgroundJobs&&) noexcept;
  BackgroundJobs& operator=(BackgroundJobs&&) noexcept;

  // Starts the sync and the scan job on the shared state. `jobs` and `wake` are senders of the
  // same queues, used only to shut them when stopping.
  void start_long_lived(const SharedStatePtr& state, JobQueues queues, const Sender<Job>& jobs,
                        const Sender<WakeUp>& wake, const UiContextPtr& ui);

  // Starts a device sign-in on a thread of its own. Sign-ins that have ended are joined first; a
  // superseded one that is still waiting ends by itself at its next poll.
  void start_sign_in(SignInJob job);

  // The signal the jobs started here listen to.
  StopSignalPtr stop_signal() const;

  // Stops every job and joins its thread; nothing is left running afterwards. Called by the
  // destructor too.
  void stop();

 private:
  struct Threads;
  std::unique_ptr<Threads> threads_;
};
