#pragma once
// Asking the sync job for work. The pending sets keep each save at most once in the job queue:
// the path is inserted first and the job sent only when the insert added it; the sync job removes
// the path once it has stored the result. The caller holds the lock.

#include <filesystem>

#include "state/app_state.h"
#include "state/job.h"
#include "state/queue.h"

// Queues `Summarize` for the save unless one is already queued or running; true when sent.
bool enqueue_summary(AppState& state, const Sender<Job>& jobs, const std::filesystem::path& save);

// Queues `Sync` for the save with the store choices in force now, unless one is already queued
// or running; true when sent.
bool enqueue_sync(AppState& state, const Sender<Job>& jobs, const std::filesystem::path& save);

// Queues `RefreshAccount` unless a look-up of the account is already queued or running; true
// when sent.
bool enqueue_account_lookup(AppState& state, const Sender<Job>& jobs);

// After a sign-in: the new token becomes the one in use, `Configure` hands it to the sync job
// with the service's address and `RefreshAccount` follows, whatever look-up with the previous
// token is still queued. The error and any wait left from an earlier look-up are cleared.
void hand_over_token(AppState& state, const Sender<Job>& jobs, const std::string& base_url,
                     const std::string& token);
