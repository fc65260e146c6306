#include "app/request_sync.h"

#include "state/job_requests.h"

void request_sync(App& app, AppState& state, const std::vector<std::filesystem::path>& paths) {
  if (!state.config.consent_shown) {
    app.consent_request = consent::SyncSaves{paths};
    return;
  }
  send_syncs(app, state, paths);
}

void send_syncs(App& app, AppState& state, const std::vector<std::filesystem::path>& paths) {
  for (const auto& path : paths) {
    // The user's own sync never waits; whatever it ends in starts the automatic waits afresh.
    state.sync_retry.erase(path.native());
    enqueue_sync(state, app.jobs, path);
  }
  // The tray now says that these careers are syncing.
  if (!paths.empty() && app.ui) app.ui->request_repaint();
}
