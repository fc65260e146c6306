/*
 * Acts on the update banner: with an installer on offer, marks the stage Downloading and hands the
 * starter a job holding copies of the update's fields; otherwise opens the release page.
 */
#include "update/start_update.h"

void start_update(AppState& state, const std::string& base_url, const SharedStatePtr& shared,
                  const UiContextPtr& ui, const InstallerStarter& start_job) {
  if (!state.update) return;
  UpdateInfo& update = *state.update;
  if (update.download) {
    update.stage = update_stage::Downloading{};
    InstallerJob job;
    job.version = update.version;
    job.page = update.page;
    job.download = *update.download;
    job.base_url = base_url;
    job.state = shared;
    job.ui = ui;
    start_job(std::move(job));
    return;
  }
  if (ui) ui->open_url(update.page);
  update.stage = update_stage::HandedOver{};
}
