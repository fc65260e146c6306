#pragma once
// The owner of the jobs' threads: the sync and scan jobs and the update check that live as
// long as the window, and any device sign-in or installer download. When the owner goes (the window
// has closed) it stops them: waits end at once, a transfer in flight is cut short, queued work is
// dropped, and each thread is joined before anything it uses is gone, so quitting never waits out a
// slow request.

#include <memory>

#include "state/app_state.h"
#include "state/job.h"
#include "state/queue.h"
#include "state/stop_signal.h"
#include "state/ui_context.h"
#include "update/installer_job.h"
#include "update/update_check.h"
#include "worker/sign_in_job.h"

// The ends of the two queues that the long-lived jobs work from.
struct JobQueues {
  Receiver<Job> sync_job_takes;     // jobs the sync job carries out
  Sender<Job> scan_job_sends;       // jobs the scan job asks for
  Receiver<WakeUp> scan_job_wakes;  // wake-ups for the scan job
};

class BackgroundJobs {
 public:
  BackgroundJobs();  // owns no thread yet
  ~BackgroundJobs();
  BackgroundJobs(BackgroundJobs&&) noexcept;
  BackgroundJobs& operator=(BackgroundJobs&&) noexcept;

  // Starts the sync and the scan job on the shared state, and listens for the system resuming
  // or the network coming back (app/wake_ups.h). `jobs` and `wake` are senders of the same
  // queues, used to shut them when stopping, and `wake` to wake the scan job.
  void start_long_lived(const SharedStatePtr& state, JobQueues queues, const Sender<Job>& jobs,
                        const Sender<WakeUp>& wake, const UiContextPtr& ui);

  // Starts a device sign-in on a thread of its own. Sign-ins that have ended are joined first; a
  // superseded one that is still waiting ends by itself at its next poll.
  void start_sign_in(SignInJob job);

  // Starts the update check on a thread of its own; its six-hour sleep ends when the jobs stop.
  void start_update_check(UpdateCheckJob job);

  // Starts an installer download on a thread of its own. Downloads that have ended are joined
  // first.
  void start_installer(InstallerJob job);

  // The signal the jobs started here listen to.
  StopSignalPtr stop_signal() const;

  // Stops every job and joins its thread; nothing is left running afterwards. Called by the
  // destructor too.
  void stop();

 private:
  struct Threads;
  std::unique_ptr<Threads> threads_;
};
