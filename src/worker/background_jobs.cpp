/*
 * Holds the threads behind BackgroundJobs: one stop signal, the two long-lived threads, and the
 * sign-in threads, each paired with a flag it sets when done. The start methods give that signal,
 * and a time source built on it, to every job they launch; stop raises it, shuts both queues and
 * joins each thread.
 */
#include "worker/background_jobs.h"

#include <atomic>
#include <thread>
#include <vector>

#include "worker/scan_job.h"
#include "worker/sync_job.h"

struct BackgroundJobs::Threads {
  StopSignalPtr stop = std::make_shared<StopSignal>();
  Sender<Job> jobs;
  Sender<WakeUp> wake;
  std::thread sync;
  std::thread scan;

  struct SignIn {
    std::thread thread;
    // The flag is shared with the thread's lambda, so it stays valid after the SignIn is moved
    // into the vector; it is set only after run_sign_in_job returns.
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
  };
  std::vector<SignIn> sign_ins;

  void join_ended_sign_ins() {
    std::erase_if(sign_ins, [](SignIn& s) {
      if (!s.ended->load()) return false;
      s.thread.join();
      return true;
    });
  }
};

BackgroundJobs::BackgroundJobs() : threads_(std::make_unique<Threads>()) {}

BackgroundJobs::~BackgroundJobs() {
  stop();
}

BackgroundJobs::BackgroundJobs(BackgroundJobs&&) noexcept = default;

BackgroundJobs& BackgroundJobs::operator=(BackgroundJobs&& other) noexcept {
  if (this != &other) {
    // The threads owned so far are stopped and joined before they are replaced, since destroying a
    // joinable std::thread would end the program.
    stop();
    threads_ = std::move(other.threads_);
  }
  return *this;
}

void BackgroundJobs::start_long_lived(const SharedStatePtr& state, JobQueues queues,
                                      const Sender<Job>& jobs, const Sender<WakeUp>& wake,
                                      const UiContextPtr& ui) {
  Threads& t = *threads_;
  t.jobs = jobs;
  t.wake = wake;
  const TimeSource time = system_time_source(t.stop);
  t.sync = start_sync_job(SyncJob{state, std::move(queues.jobs_in), ui, time, t.stop});
  t.scan = start_scan_job(
      ScanJob{state, std::move(queues.jobs_out), std::move(queues.wake_in), ui, time});
}

void BackgroundJobs::start_sign_in(SignInJob job) {
  Threads& t = *threads_;
  t.join_ended_sign_ins();
  job.stop = t.stop;
  job.time = system_time_source(t.stop);
  Threads::SignIn sign_in;
  // The lambda captures its own copy of the flag pointer, so it does not depend on `sign_in`,
  // which is moved into the vector after the thread starts.
  sign_in.thread = std::thread([job = std::move(job), ended = sign_in.ended]() mutable {
    run_sign_in_job(std::move(job));
    ended->store(true);
  });
  t.sign_ins.push_back(std::move(sign_in));
}

StopSignalPtr BackgroundJobs::stop_signal() const {
  return threads_ ? threads_->stop : nullptr;
}

void BackgroundJobs::stop() {
  if (!threads_) return;
  Threads& t = *threads_;
  t.stop->request_stop();
  // The scan job finishes the pass it is in and then finds its queue closed; the sync job
  // finishes (or abandons) its job the same way.
  t.wake.shut();
  t.jobs.shut();
  if (t.scan.joinable()) t.scan.join();
  if (t.sync.joinable()) t.sync.join();
  // Sign-ins that have not ended are joined too; they see the raised signal and return.
  for (auto& sign_in : t.sign_ins)
    sign_in.thread.join();
  t.sign_ins.clear();
}
