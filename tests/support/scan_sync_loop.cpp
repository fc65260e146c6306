/*
 * Drives the scan and the sync worker by hand. pass() runs one scan pass while holding the shared
 * state's lock, then drops it. handle_queued() then drains the queue on the caller's thread,
 * counting each job by kind before it is handled.
 */
#include "support/scan_sync_loop.h"

#include <string>
#include <tuple>
#include <variant>

#include "config/cache.h"
#include "worker/scan_job.h"

ScanSyncLoop::ScanSyncLoop() {
  std::tie(to_sync, queue) = make_queue<Job>();
  write_file(save, std::string(kFileSize, 's'), kFileTime);
}

FileEntry& ScanSyncLoop::entry_as_read(AppState& state) const {
  FileEntry& entry = state.cache.entry(cache_key(save));
  entry.size = kFileSize;
  entry.mtime = kFileTime;
  return entry;
}

void ScanSyncLoop::handle(const Job& job) {
  TimeSource time = clock.source();
  // Sleeps are only recorded, so a job that backs off returns at once and the test reads the
  // requested delay from `waits`.
  time.sleep = [this](std::chrono::milliseconds d) { waits.push_back(d); };
  handle_job(worker, job, shared, time);
}

ScanSyncLoop::Handled ScanSyncLoop::handle_queued() {
  Handled handled;
  while (auto job = queue.try_receive()) {
    handled.lookups += std::holds_alternative<job::RefreshAccount>(*job);
    handled.summaries += std::holds_alternative<job::Summarize>(*job);
    handled.syncs += std::holds_alternative<job::Sync>(*job);
    handle(*job);
  }
  return handled;
}

ScanSyncLoop::Handled ScanSyncLoop::pass() {
  {
    auto state = shared.lock();
    scan_pass(*state, to_sync, clock.source());
  }
  return handle_queued();
}
