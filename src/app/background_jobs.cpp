#include "app/background_jobs.h"

#include <atomic>
#include <thread>
#include <vector>

#include "app/wake_ups.h"
#include "worker/scan_job.h"
#include "worker/sync_job.h"

struct BackgroundJobs::Threads {
  StopSignalPtr stop = std::make_shared<StopSignal>();
  Sender<Job> jobs;
  Sender<WakeUp> wake;
  std::thread sync;
  std::thread scan;
  std::thread update_check;
  // Brings the jobs' waits forward when the system resumes or the network comes back.
  std::unique_ptr<platform::WakeListener> wake_listener;

  // A job started on demand (a sign-in, an installer download) that ends by itself.
  struct OnDemand {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
  };
  std::vector<OnDemand> on_demand;

  void join_ended() {
    std::erase_if(on_demand, [](OnDemand& job) {
      if (!job.ended->load()) return false;
      job.thread.join();
      return true;
    });
  }

  template <typename Body>
  void start_on_demand(Body body) {
    join_ended();
    OnDemand job;
    job.thread = std::thread([body = std::move(body), ended = job.ended]() mutable {
      body();
      ended->store(true);
    });
    on_demand.push_back(std::move(job));
  }
};

BackgroundJobs::BackgroundJobs() : threads_(std::make_unique<Threads>()) {}

BackgroundJobs::~BackgroundJobs() {
  stop();
}

BackgroundJobs::BackgroundJobs(BackgroundJobs&&) noexcept = default;

BackgroundJobs& BackgroundJobs::operator=(BackgroundJobs&& other) noexcept {
  if (this != &other) {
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
  t.sync = start_sync_job(SyncJob{state, std::move(queues.sync_job_takes), ui, time, t.stop});
  t.scan = start_scan_job(
      ScanJob{state, std::move(queues.scan_job_sends), std::move(queues.scan_job_wakes), ui, time});
  t.wake_listener = listen_for_wake_ups(state, wake, time);
}

void BackgroundJobs::start_sign_in(SignInJob job) {
  Threads& t = *threads_;
  job.stop = t.stop;
  job.time = system_time_source(t.stop);
  t.start_on_demand([job = std::move(job)]() mutable { run_sign_in_job(std::move(job)); });
}

void BackgroundJobs::start_update_check(UpdateCheckJob job) {
  Threads& t = *threads_;
  job.stop = t.stop;
  // The real clocks and a sleep that ends with the jobs; the job's own draws stay.
  auto draw = std::move(job.time.draw);
  job.time = system_time_source(t.stop);
  if (draw) job.time.draw = std::move(draw);
  t.update_check =
      std::thread([job = std::move(job)]() mutable { run_update_check_job(std::move(job)); });
}

void BackgroundJobs::start_installer(InstallerJob job) {
  Threads& t = *threads_;
  job.stop = t.stop;
  t.start_on_demand([job = std::move(job)]() mutable { run_installer_job(std::move(job)); });
}

StopSignalPtr BackgroundJobs::stop_signal() const {
  return threads_ ? threads_->stop : nullptr;
}

void BackgroundJobs::stop() {
  if (!threads_) return;
  Threads& t = *threads_;
  t.wake_listener.reset();
  t.stop->request_stop();
  // The scan job finishes the pass it is in and then finds its queue closed; the sync job
  // finishes (or abandons) its job the same way.
  t.wake.shut();
  t.jobs.shut();
  if (t.scan.joinable()) t.scan.join();
  if (t.sync.joinable()) t.sync.join();
  if (t.update_check.joinable()) t.update_check.join();
  for (auto& job : t.on_demand)
    job.thread.join();
  t.on_demand.clear();
}
