// The sync job is the cache's only writer: it changes the cache under the lock and writes
// cache.json from it after letting go, while the scan job and the frames read it under the lock.
// Here all of them run at once on real threads while the saves keep changing; what ends up on
// disk is the cache as it last stood. In the ThreadSanitizer build, any other thread that changed
// the cache while the sync job read it without the lock would be reported as a race.

#include <gtest/gtest.h>

#include <atomic>

#include "config/cache.h"
#include "state/careers.h"
#include "support/eventually.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "worker/scan_job.h"
#include "worker/sync_job.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Every save has its summary for the version on disk, and the latest has been synced.
bool caught_up(const AppState& state, const std::vector<fs::path>& saves, const fs::path& latest) {
  if (!state.summarize_pending.empty() || !state.sync_pending.empty()) return false;
  for (const fs::path& path : saves) {
    const FileEntry* entry = state.cache.find(cache_key(path));
    if (entry == nullptr || !entry->summary) return false;
    if (entry->size != fs::file_size(path)) return false;
    if (path == latest && entry->synced_mtime != entry->mtime) return false;
  }
  return true;
}

TEST(CacheWriter, WhatTheSyncJobWritesIsTheCacheAsItLastStood) {
  TempHome home;
  const fs::path games = home.documents() / "Sports Interactive" / "Football Manager 26" / "games";
  ManualClock clock;
  TestServer server;
  // One career; every answer a state of it the service has not seen before, so that a synced
  // save counts as synced by its own time alone.
  std::atomic<int> answers = 0;
  server.on("POST", "/api/v1/saves/parse", [&](const RecordedRequest&, httplib::Response& res) {
    const json summary = {{"save_id", 7},
                          {"date_created", "2024-08-01"},
                          {"created_on_build", 3},
                          {"ingame_date", "2030-01-01"},
                          {"game_time_seconds", 3600 + ++answers}};
    res.set_content(json{{"status", "ok"}, {"result", summary}}.dump(), "application/json");
  });

  AppState initial;
  initial.token = "t";
  initial.account = json::object();
  initial.config.auto_sync = initial.config.consent_shown = initial.config.sync_personal = true;
  auto shared = std::make_shared<SharedState>(std::move(initial));
  auto [jobs, job_queue] = make_queue<Job>();
  auto [wake, wake_queue] = make_queue<WakeUp>();
  jobs.send(job::Configure{server.url(), "t"});
  std::thread sync_thread =
      start_sync_job(SyncJob{shared, std::move(job_queue), nullptr, clock.source(), nullptr});
  std::thread scan_thread =
      start_scan_job(ScanJob{shared, std::move(jobs), std::move(wake_queue), nullptr,
                             clock.source(), clock.queue_wait<WakeUp>()});

  // Frames: the home screen's reading of the cache, over and over, under the lock.
  std::atomic<bool> closing = false;
  std::vector<std::thread> frames;
  for (int f = 0; f < 2; ++f) {
    frames.emplace_back([&] {
      while (!closing) {
        {
          auto state = shared->lock();
          static_cast<void>(careers_with_status(career_inputs(*state)));
        }
        std::this_thread::yield();
      }
    });
  }

  // Each round writes every save again (a new size, an older time than the round after, all long
  // settled), so that each is summarized again and the newest is synced again.
  std::vector<fs::path> saves;
  for (int i = 0; i < 8; ++i)
    saves.push_back(games / ("Career " + std::to_string(i) + ".fm"));
  for (int round = 1; round <= 3; ++round) {
    for (std::size_t i = 0; i < saves.size(); ++i) {
      write_file(saves[i], std::string(100 * static_cast<std::size_t>(round) + i, 'x'),
                 clock.wall_seconds() - 3600 + static_cast<std::uint64_t>(round * 10) + i);
    }
    // A pass for each look, as the scan job's period would give.
    EXPECT_TRUE(eventually(
        [&, &wake = wake] {
          wake.send(WakeUp{});
          return caught_up(*shared->lock(), saves, saves.back());
        },
        60s))
        << "round " << round;
  }

  closing = true;
  for (auto& frame : frames)
    frame.join();
  { auto gone = std::move(wake); }  // the scan job ends, and with it the sync job's queue
  scan_thread.join();
  sync_thread.join();

  const Cache in_memory = shared->lock()->cache;
  EXPECT_EQ(in_memory.files.size(), saves.size());
  EXPECT_EQ(Cache::load(), in_memory);
}

}  // namespace
