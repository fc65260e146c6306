#include "worker/scan_job.h"

#include "api/api_error.h"
#include "config/cache.h"
#include "config/games_folders.h"
#include "state/careers.h"
#include "state/job_requests.h"
#include "state/pause.h"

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
  if (error_is_about_the_file(*entry)) return true;
  const auto retry = state.summary_retry.find(save.path);
  return !due(retry == state.summary_retry.end() ? nullptr : &retry->second, save.size, save.mtime,
              now);
}

// A save whose last automatic sync of this version failed and whose wait has not passed yet.
bool sync_waiting(const AppState& state, const SaveFile& save,
                  std::chrono::steady_clock::time_point now) {
  if (state.sync_retry.empty()) return false;
  const auto retry = state.sync_retry.find(save.path);
  return !due(retry == state.sync_retry.end() ? nullptr : &retry->second, save.size, save.mtime,
              now);
}

bool auto_sync_allowed(const AppState& state) {
  const Config& c = state.config;
  return c.auto_sync && c.consent_shown && state.account &&
         (c.sync_personal || c.contribute_anonymous);
}

// The player paused syncing: nothing goes out by itself until the pause ends.
bool paused(const AppState& state, const TimeSource& time) {
  return is_paused(state.config, time.wall_seconds());
}

}  // namespace

ReceiveStatus wait_for_wake_up(Receiver<WakeUp>& wake, std::chrono::milliseconds timeout) {
  return wake.receive_for(timeout);
}

bool settle_check(AppState& state, const SaveFile& save, const TimeSource& time) {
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

bool retry_account_lookup(AppState& state, const Sender<Job>& jobs, const TimeSource& time) {
  if (!state.token || state.account || !state.account_retry || paused(state, time)) return false;
  if (!due(state.account_retry, time.monotonic())) return false;
  return enqueue_account_lookup(state, jobs);
}

ScanInputs scan_inputs(const AppState& state) {
  return ScanInputs{state.config.games_dir, state.account.has_value()};
}

Listing list_for_pass(const ScanInputs& inputs) {
  Listing listing;
  // The published list never holds the user's own folder; only the private scan list does.
  listing.folders = discover_games_folders();
  const auto folders = scan_list(listing.folders, inputs.games_dir);
  // Signed out, or nothing to scan: the saves of an earlier pass stay as they were.
  if (inputs.signed_in && !folders.empty()) listing.saves = list_saves(folders);
  return listing;
}

bool publish_listing(AppState& state, Listing& listing) {
  state.folders = std::move(listing.folders);
  // Signed out while the folders were being listed: nothing is published or asked for.
  if (!listing.saves || !state.account) return false;
  // The earlier list goes back to the caller, to be freed after the lock is let go.
  std::swap(state.saves, *listing.saves);
  return true;
}

std::size_t request_summaries(AppState& state, const Sender<Job>& jobs, const TimeSource& time,
                              std::size_t from, std::size_t count) {
  if (!state.account || paused(state, time)) return state.saves.size();
  const auto now = time.monotonic();
  const std::size_t end = std::min(state.saves.size(), from + count);
  for (std::size_t i = from; i < end; ++i) {
    const SaveFile& save = state.saves[i];
    // Reading a save whose data lives only in the cloud would fetch all of it; it is asked
    // about once a pass finds it kept on this computer again.
    if (save.online_only) continue;
    if (summary_settled_for_now(state, save, now)) continue;
    if (!settle_check(state, save, time)) continue;
    enqueue_summary(state, jobs, save.path);
  }
  return end;
}

std::vector<SaveFile> auto_sync_candidates(const AppState& state) {
  if (!auto_sync_allowed(state)) return {};
  return careers_to_sync(career_inputs(state));
}

std::size_t request_auto_syncs(AppState& state, const Sender<Job>& jobs, const TimeSource& time,
                               const std::vector<SaveFile>& candidates, std::size_t from,
                               std::size_t count) {
  if (!auto_sync_allowed(state) || paused(state, time)) return candidates.size();
  const auto now = time.monotonic();
  const std::size_t end = std::min(candidates.size(), from + count);
  for (std::size_t i = from; i < end; ++i) {
    const SaveFile& latest = candidates[i];
    // The lock may have been let go since the candidates were worked out: a save that a sync the
    // user asked for has sent meanwhile is not sent again.
    const SyncStatus status = sync_status(career_inputs(state), latest);
    if (status != SyncStatus::NotSynced && status != SyncStatus::Changed) continue;
    if (sync_waiting(state, latest, now)) continue;
    if (!settle_check(state, latest, time)) continue;
    enqueue_sync(state, jobs, latest.path);
  }
  return end;
}

void request_auto_syncs(AppState& state, const Sender<Job>& jobs, const TimeSource& time) {
  const std::vector<SaveFile> candidates = auto_sync_candidates(state);
  request_auto_syncs(state, jobs, time, candidates, 0, candidates.size());
}

void scan_pass(AppState& state, const Sender<Job>& jobs, const TimeSource& time) {
  retry_account_lookup(state, jobs, time);
  Listing listing = list_for_pass(scan_inputs(state));
  if (!publish_listing(state, listing)) return;
  request_summaries(state, jobs, time, 0, state.saves.size());
  request_auto_syncs(state, jobs, time);
}

void run_scan_job(ScanJob job) {
  for (;;) {
    // The disk is read without the lock, so a slow folder never holds up a frame. What the
    // listing found is published under the lock, and the summaries and syncs it calls for are
    // asked a slice at a time, so that a large library never holds a frame up for long either.
    ScanInputs inputs;
    {
      auto state = job.state->lock();
      retry_account_lookup(*state, job.jobs, job.time);
      inputs = scan_inputs(*state);
    }
    Listing listing = list_for_pass(inputs);
    const bool published = publish_listing(*job.state->lock(), listing);
    listing = {};
    if (published) {
      for (std::size_t next = 0;;) {
        auto state = job.state->lock();
        if (next >= state->saves.size()) break;
        next = request_summaries(*state, job.jobs, job.time, next, kSummarySlice);
      }
      const std::vector<SaveFile> candidates = auto_sync_candidates(*job.state->lock());
      for (std::size_t next = 0; next < candidates.size();) {
        next = request_auto_syncs(*job.state->lock(), job.jobs, job.time, candidates, next,
                                  kAutoSyncSlice);
      }
    }
    if (job.ui) job.ui->state_changed();
    if (job.wait(job.wake, kScanPeriod) == ReceiveStatus::Closed) return;
  }
}

std::thread start_scan_job(ScanJob job) {
  return std::thread(run_scan_job, std::move(job));
}
