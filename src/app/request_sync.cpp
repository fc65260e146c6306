#include "app/request_sync.h"

void request_sync(App& app, AppState& state, const std::vector<std::filesystem::path>& paths) {
  if (!state.config.consent_shown) {
    app.consent_request = consent::SyncSaves{paths};
    return;
  }
  send_syncs(app, state, paths);
}

void send_syncs(App& app, AppState& state, const std::vector<std::filesystem::path>& paths) {
  for (const auto& path : paths) {
    // A save already waiting for its sync is not queued twice.
    if (!state.sync_pending.insert(path).second) continue;
    app.jobs.send(job::Sync{path, state.config.sync_personal, state.config.contribute_anonymous});
  }
}
