#include "worker/scan_job.h"

#include "api/api_error.h"
#include "config/cache.h"
#include "config/games_folders.h"
#include "state/careers.h"
#include "state/job_requests.h"

namespace {

constexpr std::uint64_t kSettleSeconds = 15;

// Nothing to ask about this exact version of the file: it is summarized, it failed in a way only
// a new version can mend, or it failed for another reason and its wait has not passed yet. A
// failure recorded before this run has no wait, so it is asked again at once.
bool summary_settled_for_now(const AppState& state, const SaveFile& save,
                             std::chrono::steady_clock::time_point now) {
  const FileEntry* entry = state.cache.find(save.path_key());
  if (entry == nullptr || entry->size != save.size || entry->mtime != save.mtime) return false;
  if (!entry->error) return entry->summary.has_value();
  if (is_about_the_file(*entry->error)) return true;
  const auto retry = state.summary_retry.find(save.path);
  return retry != state.summary_retry.end() && retry->second.size == save.size &&
         retry->second.mtime == save.mtime && now < retry->second.not_before;
}

bool auto_sync_allowed(const AppState& state) {
  const Config& c = state.config;
  return c.auto_sync && c.consent_shown && state.account &&
         (c.sync_personal || c.contribute_anonymous);
}

}  // namespace

ReceiveStatus wait_for_wake_up(Receiver<WakeUp>& wake, std::chrono::milliseconds timeout) {
  return wake.receive_for(timeout);
}

bool is_settled(AppState& state, const SaveFile& save, const TimeSource& time) {
  const auto now = time.monotonic();
  auto [it, added] = state.settle.try_emplace(save.path, SettleRecord{save.size, save.mtime, now});
  SettleRecord& record = it->second;
  if (!added && (record.size != save.size || record.mtime != save.mtime)) {
    record = SettleRecord{save.size, save.mtime, now};
  }
  const auto unchanged_for =
      std::chrono::duration_cast<std::chrono::seconds>(now - record.first_seen).count();
  if (unchanged_for >= static_cast<std::int64_t>(kSettleSeconds)) return true;
  const std::uint64_t wall = time.wall_seconds();
  return save.mtime < wall && wall - save.mtime > kSettleSeconds;
}

void scan_pass(AppState& state, const Sender<Job>& jobs, const TimeSource& time) {
  // The published list never holds the user's own folder; only the private scan list does.
  state.folders = discover_games_folders();
  const auto folders = scan_list(discover_games_folders(), state.config.games_dir);
  // Signed out, or nothing to scan: the saves of an earlier pass stay as they were.
  if (!state.account || folders.empty()) return;

  state.saves = list_saves(folders);

  const auto now = time.monotonic();
  for (const SaveFile& save : state.saves) {
    if (summary_settled_for_now(state, save, now)) continue;
    if (!is_settled(state, save, time)) continue;
    enqueue_summary(state, jobs, save.path);
  }

  if (!auto_sync_allowed(state)) return;
  for (const SaveFile& latest : careers_to_sync(career_inputs(state))) {
    if (!is_settled(state, latest, time)) continue;
    enqueue_sync(state, jobs, latest.path);
  }
}

void run_scan_job(ScanJob job) {
  for (;;) {
    {
      auto state = job.state->lock();
      scan_pass(*state, job.jobs, job.time);
    }
    if (job.ui) job.ui->request_repaint();
    if (job.wait(job.wake, kScanPeriod) == ReceiveStatus::Closed) return;
  }
}

std::thread start_scan_job(ScanJob job) {
  return std::thread(run_scan_job, std::move(job));
}
