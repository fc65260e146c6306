// Several user-interface threads ask for syncs and summaries of the same saves while the scan job
// runs and a stand-in sync job works through the queue: no save is ever twice in the queue.

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "platform/filesystem.h"
#include "state/job_requests.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "worker/scan_job.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

const fs::path& path_of(const Job& job) {
  if (const auto* s = std::get_if<job::Summarize>(&job)) return s->path;
  return std::get<job::Sync>(job).path;
}

TEST(ScanConcurrency, PendingSetsKeepEverySaveAtMostOnceInTheQueue) {
  TempHome home;
  const fs::path games = home.documents() / "Sports Interactive" / "Football Manager 26" / "games";
  ManualClock clock;
  std::vector<fs::path> paths;
  for (int i = 0; i < 12; ++i) {
    paths.push_back(games / ("Career " + std::to_string(i) + ".fm"));
    write_file(paths.back(), std::string(static_cast<std::size_t>(i + 1), 'x'),
               clock.wall_seconds() - 3600);
  }

  AppState initial;
  initial.account = json::object();
  initial.config.auto_sync = initial.config.consent_shown = initial.config.sync_personal = true;
  auto shared = std::make_shared<SharedState>(std::move(initial));
  auto [jobs, job_queue] = make_queue<Job>();
  auto [wake, wake_queue] = make_queue<WakeUp>();
  std::thread scan =
      start_scan_job(ScanJob{shared, jobs, std::move(wake_queue), nullptr, clock.source()});

  std::vector<std::thread> ui_threads;
  for (int t = 0; t < 3; ++t) {
    ui_threads.emplace_back([&, t, wake = wake, jobs = jobs] {
      for (int i = 0; i < 400; ++i) {
        const fs::path& path = paths[static_cast<std::size_t>(i * (t + 1)) % paths.size()];
        {
          auto state = shared->lock();
          enqueue_sync(*state, jobs, path);
          enqueue_summary(*state, jobs, path);
        }
        if (i % 40 == 0) wake.send(WakeUp{});
      }
    });
  }
  { Sender<WakeUp> gone = std::move(wake); }  // the UI threads hold the remaining copies
  { Sender<Job> gone = std::move(jobs); }

  // The stand-in sync job. Senders only send while holding the lock, so with the lock held the
  // queue holds every job sent since the last round: a path twice among them is a duplicate.
  std::map<std::string, int> handled;
  std::vector<std::string> faults;
  std::uint64_t next_id = 1;
  while (const auto first = job_queue.receive()) {
    auto state = shared->lock();
    std::vector<Job> round{*first};
    while (auto more = job_queue.try_receive())
      round.push_back(std::move(*more));
    std::set<std::pair<std::size_t, fs::path>> seen;
    for (const Job& job : round) {
      const fs::path& path = path_of(job);
      if (!seen.insert({job.index(), path}).second) faults.push_back("twice: " + path.string());
      if (std::holds_alternative<job::Summarize>(job)) {
        if (!state->summarize_pending.contains(path))
          faults.push_back("not pending: " + path.string());
        FileEntry& e = state->cache.entry(cache_key(path));
        const auto stamp = platform::file_stamp(path);
        e.size = stamp->size;
        e.mtime = stamp->mtime;
        e.summary = json::parse(R"({"save_id": )" + std::to_string(next_id++) +
                                R"(, "date_created": "d", "created_on_build": 1})");
        state->summarize_pending.erase(path);
        ++handled["summarize"];
      } else {
        if (!state->sync_pending.contains(path)) faults.push_back("not pending: " + path.string());
        state->cache.entry(cache_key(path)).synced_mtime = platform::file_stamp(path)->mtime;
        state->sync_pending.erase(path);
        ++handled["sync"];
      }
    }
  }

  for (auto& t : ui_threads)
    t.join();
  scan.join();
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_GT(handled["summarize"], 0);
  EXPECT_GT(handled["sync"], 0);
  auto state = shared->lock();
  EXPECT_TRUE(state->summarize_pending.empty());
  EXPECT_TRUE(state->sync_pending.empty());
}

}  // namespace
