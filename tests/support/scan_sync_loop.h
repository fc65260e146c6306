#pragma once
// One save on disk and the sync job's worker over a shared state, with a test server for the
// service and a clock moved by hand. The scan's passes and the jobs they send run on the test's
// own thread, one after another, so a test decides exactly what happens between two passes.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "state/app_state.h"
#include "state/job.h"
#include "state/queue.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "worker/sync_job.h"

struct ScanSyncLoop {
  static constexpr std::uint64_t kFileSize = 5000;
  static constexpr std::uint64_t kFileTime = 1'650'000'000;

  // Writes the save: kFileSize bytes, modified at kFileTime.
  ScanSyncLoop();

  // How many jobs of each kind were handled.
  struct Handled {
    int lookups = 0;  // of the account
    int summaries = 0;
    int syncs = 0;
  };

  // The cache's entry for the save, made if missing, at the save's size and time on disk (as a
  // scan that read it left it). `state` is the locked shared state.
  FileEntry& entry_as_read(AppState& state) const;

  // Handles one job as the sync job's thread would; a sleep it asks for is recorded in `waits`
  // and passes at once.
  void handle(const Job& job);
  // Handles every job waiting in the queue, in order.
  Handled handle_queued();
  // One scan pass with the clock as it is, then every job waiting (the pass's and any before).
  Handled pass();

  TempHome home;
  TestServer server;
  std::filesystem::path save = home.home() / "games" / "Career.fm";
  SharedState shared{AppState{}};
  SyncWorker worker;
  ManualClock clock;
  Sender<Job> to_sync;
  Receiver<Job> queue;
  std::vector<std::chrono::milliseconds> waits;
};
