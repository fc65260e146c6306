#pragma once
// The update banner's action: download and start the offered installer, or open the release page.

#include <functional>
#include <string>

#include "state/app_state.h"
#include "state/ui_context.h"
#include "update/installer_job.h"

// Starts an installer job on a thread that its owner keeps and joins (BackgroundJobs).
using InstallerStarter = std::function<void(InstallerJob)>;

// Runs on the GUI thread with the state locked. Without `update` nothing happens. With an
// installer on offer the stage turns Downloading and the job starts with copies of what it needs;
// without one the release page opens in the browser and the stage turns Handed over.
void start_update(AppState& state, const std::string& base_url, const SharedStatePtr& shared,
                  const UiContextPtr& ui, const InstallerStarter& start_job);
