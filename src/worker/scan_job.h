#pragma once
// The scan job: keeps the list of saves current and asks the sync job to summarize saves whose
// summary is missing or stale and, with auto-sync on, to sync careers that have changed. A pass
// runs at once, then 5 seconds after the previous one or as soon as it is woken. A pass also asks
// again for the account when its look-up failed and the wait after that has passed.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "config/save_listing.h"
#include "state/app_state.h"
#include "state/job.h"
#include "state/queue.h"
#include "state/time_source.h"
#include "state/ui_context.h"

inline constexpr std::chrono::milliseconds kScanPeriod{5000};

// How the job waits for the next pass: a wake-up, the deadline, or the queue closing.
using WakeWait = std::function<ReceiveStatus(Receiver<WakeUp>&, std::chrono::milliseconds)>;

// The real wait on the queue.
ReceiveStatus wait_for_wake_up(Receiver<WakeUp>& wake, std::chrono::milliseconds timeout);

struct ScanJob {
  SharedStatePtr state;
  Sender<Job> jobs;
  Receiver<WakeUp> wake;
  UiContextPtr ui;  // may be empty where nothing is drawn
  TimeSource time = system_time_source();
  WakeWait wait = wait_for_wake_up;
};

// Records this sighting of the save in `settle` (a changed size or time starts the wait again),
// then answers whether the save has stopped changing: its size and time have stayed the same for
// at least 15 seconds of this run, or it was last written more than 15 seconds ago.
bool settle_check(AppState& state, const SaveFile& save, const TimeSource& time);

// While a token is present and no account is known, asks for the account again once the wait
// after a failed look-up has passed (unless a look-up is already on its way); true when asked.
bool retry_account_lookup(AppState& state, const Sender<Job>& jobs, const TimeSource& time);

// What a pass needs to know before it reads the disk.
struct ScanInputs {
  std::optional<std::filesystem::path> games_dir;
  bool signed_in = false;  // `account` present
};
ScanInputs scan_inputs(const AppState& state);

// What a pass found on disk: the discovered folders, and the saves when signed in with a
// non-empty scan list (absent otherwise, so that the saves of an earlier pass stay).
struct Listing {
  std::vector<std::filesystem::path> folders;
  std::optional<std::vector<SaveFile>> saves;
};

// The disk work of a pass; needs no lock.
Listing list_for_pass(const ScanInputs& inputs);

// Publishes a listing in the locked state: the folders always, the saves when they were listed
// and the account is still present (true then). The earlier list of saves is left in `listing`.
bool publish_listing(AppState& state, Listing& listing);

// Asks for the summaries that saves [from, from + count) of the published list call for; returns
// where the next slice starts (the end of the list once done, or at once when signed out).
std::size_t request_summaries(AppState& state, const Sender<Job>& jobs, const TimeSource& time,
                              std::size_t from, std::size_t count);

// With auto-sync allowed, the latest save of every career that needs a sync, in career order;
// empty otherwise.
std::vector<SaveFile> auto_sync_candidates(const AppState& state);

// Asks for a sync of candidates [from, from + count) that have settled and still need one, while
// auto-sync is still allowed; returns where the next slice starts (the end of the list once
// done, or at once when auto-sync is no longer allowed).
std::size_t request_auto_syncs(AppState& state, const Sender<Job>& jobs, const TimeSource& time,
                               const std::vector<SaveFile>& candidates, std::size_t from,
                               std::size_t count);

// With auto-sync allowed, asks for a sync of the latest save of every career that needs one and
// has settled.
void request_auto_syncs(AppState& state, const Sender<Job>& jobs, const TimeSource& time);

// How many saves one hold of the lock looks at when asking for summaries, and how many
// candidates when asking for syncs.
inline constexpr std::size_t kSummarySlice = 500;
inline constexpr std::size_t kAutoSyncSlice = 200;

// One whole pass over a state the caller holds.
void scan_pass(AppState& state, const Sender<Job>& jobs, const TimeSource& time);

// The thread body: passes until the wake-up queue closes; a pass in progress is finished first.
void run_scan_job(ScanJob job);

// Starts the thread; the caller detaches or joins it.
std::thread start_scan_job(ScanJob job);
