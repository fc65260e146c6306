#pragma once
// The sync job: the one thread that talks to the service on behalf of the save list. It works
// through the job queue one job at a time, does every network exchange without the shared lock
// and takes the lock only to store the outcome.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "state/app_state.h"
#include "state/job.h"
#include "state/queue.h"
#include "state/stop_signal.h"
#include "state/time_source.h"
#include "state/ui_context.h"

// The text shown when the service no longer accepts the token.
inline constexpr const char* kSignedOutMessage = "You were signed out. Sign in again.";

// The text recorded when a job ends in a way no service reply explains (memory ran out, say).
inline constexpr const char* kJobFailedText = "Something went wrong; it will be tried again";

struct SyncJob {
  SharedStatePtr state;
  Receiver<Job> jobs;
  UiContextPtr ui;  // may be empty where nothing is drawn
  // Its sleep serves the waits for a busy service; its clock and draws time the waits before
  // asking again (state/backoff.h).
  TimeSource time = system_time_source();
  StopSignalPtr stop;  // the program is closing: transfers end, outcomes are not stored
};

// The job's own data: the client of the last Configure (before it, one on an empty address).
struct SyncWorker {
  StopSignalPtr stop;  // absent: never stops early
  std::unique_ptr<ApiClient> client = std::make_unique<ApiClient>("");
};

// Carries out one job and stores its outcome in the shared state.
void handle_job(SyncWorker& worker, const Job& job, SharedState& shared, const TimeSource& time);

// What a job that ended by an exception leaves: its save is no longer marked as in progress, and
// the failure is recorded where the user sees it (the save's error, or the sync message).
void fail_job(const Job& job, SharedState& shared, const TimeSource& time);

// Every (career, checkpoint) pair of a "/api/v1/saves" reply; nothing when it is not an array.
std::vector<Checkpoint> checkpoints_of_saves_reply(const nlohmann::json& reply);

// The thread body: jobs until the queue closes, with a repaint request after every job.
void run_sync_job(SyncJob job);

// Starts the thread; the caller detaches or joins it.
std::thread start_sync_job(SyncJob job);
