/*
 * Sends work to the sync job while marking it pending in the shared state, so repeated requests
 * from frames or scans add no duplicate job.
 */
#include "state/job_requests.h"

bool enqueue_summary(AppState& state, const Sender<Job>& jobs, const std::filesystem::path& save) {
  if (!state.summarize_pending.insert(save).second) return false;
  // When the sync job has ended the path stays pending and is not offered again this run.
  return jobs.send(job::Summarize{save});
}

bool enqueue_sync(AppState& state, const Sender<Job>& jobs, const std::filesystem::path& save) {
  if (!state.sync_pending.insert(save).second) return false;
  return jobs.send(job::Sync{save, state.config.sync_personal, state.config.contribute_anonymous});
}

namespace {

void send_account_lookup(AppState& state, const Sender<Job>& jobs) {
  // Counted only when the queue took it; a closed queue leaves nothing pending, so a later request
  // may try again.
  if (jobs.send(job::RefreshAccount{})) ++state.account_lookups_pending;
}

}  // namespace

bool enqueue_account_lookup(AppState& state, const Sender<Job>& jobs) {
  if (state.account_lookups_pending > 0) return false;
  send_account_lookup(state, jobs);
  return state.account_lookups_pending > 0;
}

void hand_over_token(AppState& state, const Sender<Job>& jobs, const std::string& base_url,
                     const std::string& token) {
  state.token = token;
  state.error.reset();
  state.account_retry.reset();
  jobs.send(job::Configure{base_url, token});
  // Sent past the pending check, so the count can rise above one while an old look-up is still
  // queued.
  send_account_lookup(state, jobs);
}
