// How long the user interface waits for the state lock while the scan and sync jobs work over a
// large library: 10,000 saves in four folders, 5,000 of them already summarized in cache.json,
// auto-sync on, the stand-in service on loopback. A thread locks the state the way the frame
// update does (about 60 times a second, computing the careers under the lock) and records each
// wait. Prints figures only.
//
//   build/bench/bench_lock_waits [seconds]          (default 30)
//   build/bench/bench_lock_waits [seconds] --locked-pass
//       the scan pass as it once ran: listing the folders with the lock held, for comparison

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/background_jobs.h"
#include "config/cache.h"
#include "config/config.h"
#include "state/careers.h"
#include "support/devserver_process.h"
#include "support/temp_dir.h"
#include "worker/scan_job.h"
#include "worker/sync_job.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

std::uint64_t unix_now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const bool locked_pass = argc > 2 && std::strcmp(argv[2], "--locked-pass") == 0;

  TempHome home;
  TempDir service_data;
  const fs::path docs = home.documents() / "Sports Interactive";
  const std::vector<fs::path> folders = {
      docs / "Football Manager 27" / "games", docs / "Football Manager 26" / "games",
      docs / "Football Manager 2024" / "games", home.home() / "My saves"};
  const std::uint64_t written = unix_now() - 3600;
  int seed = 1;
  for (const auto& folder : folders) {
    if (run_program(devserver_program(),
                    {"make-saves", "--out", folder.string(), "--careers", "500", "--copies", "4",
                     "--size-mb", "1", "--seed", std::to_string(seed++), "--mtime",
                     std::to_string(written)}) != 0) {
      std::fprintf(stderr, "could not write the sample saves\n");
      return 1;
    }
  }

  AppState initial;
  initial.config = default_config();
  initial.config.games_dir = folders.back();
  initial.config.consent_shown = true;
  initial.config.auto_sync = true;
  initial.token = "tok-bench";
  // Half the library is known already: the summaries of every other save.
  const auto listed = list_saves(folders);
  for (std::size_t i = 0; i < listed.size(); i += 2) {
    FileEntry& entry = initial.cache.entry(cache_key(listed[i].path));
    entry.size = listed[i].size;
    entry.mtime = listed[i].mtime;
    entry.summary =
        json{{"save_id", 100000 + i / 10},      {"date_created", "2024-11-01T18:22:05Z"},
             {"created_on_build", 2400},        {"ingame_date", "2031-01-14"},
             {"game_time_seconds", 360000 + i}, {"humans", {{{"club", "Olympique Lyonnais"}}}}};
  }
  Cache::save(initial.cache);
  std::printf("library: %zu saves in %zu folders, %zu summaries in cache.json\n", listed.size(),
              folders.size(), initial.cache.files.size());

  DevServerProcess server({"--data", service_data.path().string(), "--log",
                           (service_data / "requests.log").string(), "--account", "ana:tok-bench"});
  auto shared = std::make_shared<SharedState>(std::move(initial));
  auto [jobs, jobs_in] = make_queue<Job>();
  auto [wake, wake_in] = make_queue<WakeUp>();
  BackgroundJobs background;
  std::thread old_scan;
  if (locked_pass) {
    // Only the sync job runs as the program runs it; the scan holds the lock for whole passes.
    auto [unused_jobs, unused_in] = make_queue<Job>();
    background.start_long_lived(shared, JobQueues{std::move(jobs_in), unused_jobs, {}}, jobs, wake,
                                nullptr);
    old_scan = std::thread([&, wake_in = std::move(wake_in)]() mutable {
      const TimeSource time = system_time_source();
      while (wake_in.receive_for(std::chrono::milliseconds(5000)) != ReceiveStatus::Closed) {
        auto state = shared->lock();
        scan_pass(*state, jobs, time);
      }
    });
    wake.send(WakeUp{});
  } else {
    background.start_long_lived(shared, JobQueues{std::move(jobs_in), jobs, std::move(wake_in)},
                                jobs, wake, nullptr);
  }
  jobs.send(job::Configure{server.url(), "tok-bench"});
  jobs.send(job::RefreshAccount{});

  // The frame loop's side: lock, work out the careers as a frame does, let go, wait a frame.
  std::vector<double> waits;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::size_t careers_seen = 0;
  while (Clock::now() < end) {
    const auto asked = Clock::now();
    {
      auto state = shared->lock();
      waits.push_back(ms(Clock::now() - asked));
      careers_seen = careers_with_status(career_inputs(*state)).careers.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  std::size_t entries = 0, synced = 0;
  {
    auto state = shared->lock();
    for (const auto& [path, entry] : state->cache.files) {
      entries += entry.summary.has_value();
      synced += entry.synced_mtime.has_value();
    }
  }
  background.stop();
  if (old_scan.joinable()) {
    wake.shut();
    old_scan.join();
  }

  std::sort(waits.begin(), waits.end());
  const auto at = [&](double q) {
    return waits[std::min(waits.size() - 1, static_cast<std::size_t>(q * waits.size()))];
  };
  std::printf(
      "%s, %d s: %zu frame locks; wait p50 %.3f ms, p99 %.3f ms, p99.9 %.3f ms, "
      "longest %.3f ms\n",
      locked_pass ? "scan pass with the lock held" : "as the program runs", seconds, waits.size(),
      at(0.5), at(0.99), at(0.999), waits.back());
  std::printf("meanwhile: summaries in the cache %zu of %zu, saves synced %zu, careers shown %zu\n",
              entries, listed.size(), synced, careers_seen);
  return 0;
}
