#pragma once
// The one way the user interface asks for saves to be synced.

#include <filesystem>
#include <vector>

#include "app/app.h"

// Asks for the saves to be synced, or for the user's consent first when it was never given.
void request_sync(App& app, AppState& state, const std::vector<std::filesystem::path>& paths);

// Queues a sync of each save not already waiting for one, with the current store choices.
void send_syncs(App& app, AppState& state, const std::vector<std::filesystem::path>& paths);
