#pragma once
// Saves arranged by hand in the state as the scan would have listed and summarized them, and the
// syncs that the screens or the scan then send.

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/app_state.h"
#include "state/job.h"
#include "state/queue.h"

// Lists the save where the scan lists it, newest first; with a summary, the cache holds that
// summary for the save as it is now. The save as listed.
SaveFile list_save(AppState& state, SaveFile save,
                   const std::optional<nlohmann::json>& summary = std::nullopt);

// Takes every job waiting in the queue; the syncs among them, in order.
std::vector<job::Sync> take_syncs(Receiver<Job>& jobs);
