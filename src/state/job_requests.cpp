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
