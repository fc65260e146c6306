#include "app/request_sync.h"

#include "state/job_requests.h"

namespace {

// A sync the player asks for goes at once: it never waits for the save to settle (only the
// automatic syncs do) nor for the wait after a failed automatic sync to pass, which whatever it
// ends in starts afresh.
void skip_waits(AppState& state, const std::filesystem::path& save) {
  state.sync_retry.erase(save.native());
}

}  // namespace

void request_sync(App& app, AppState& state, const std::vector<std::filesystem::path>& paths) {
  if (!state.config.consent_shown) {
    app.consent_request = consent::SyncSaves{paths};
    return;
  }
  send_syncs(app, state, paths);
}

void send_syncs(App& app, AppState& state, const std::vector<std::filesystem::path>& paths) {
  for (const auto& path : paths) {
    skip_waits(state, path);
    enqueue_sync(state, app.jobs, path);
  }
  // The tray now says that these careers are syncing.
  if (!paths.empty() && app.ui) app.ui->state_changed();
}
