// A save that turns into something other than a file between the listing and the reading: the
// real scan and sync jobs on real files, a service on loopback and real frames of the window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "app/background_jobs.h"
#include "app/career_rows.h"
#include "app/ui_harness.h"
#include "config/cache.h"
#include "state/careers.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

std::string part(const RecordedRequest& r, const std::string& name) {
  for (const RecordedPart& p : r.parts) {
    if (p.name == name) return p.content;
  }
  return {};
}

// A writer opened on the pipe and closed again lets go of anybody waiting to open it for reading.
void release_readers(const fs::path& pipe) {
  const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) ::close(writer);
}

// Waits until the condition holds over the locked state, waking the scan each time it does not;
// false after a real-time limit (a safety net only: the jobs run on the system's clock).
bool state_eventually(UiHarness& h, const std::function<bool(AppState&)>& condition) {
  return eventually(
      [&] {
        if (condition(*h.app().state->lock())) return true;
        h.app().wake_scan.send(WakeUp{});
        return false;
      },
      60s);
}

SyncStatus status_of(AppState& state, const std::string& name) {
  for (const SaveFile& save : state.saves) {
    if (save.name == name) return sync_status(career_inputs(state), save);
  }
  return SyncStatus::NotSynced;
}

TEST(UnreadableSave, ASaveReplacedByANamedPipeAfterTheListingShowsAnErrorAndHoldsNothingUp) {
  TempHome home;
  const fs::path games = home.documents() / "Sports Interactive" / "Football Manager 26" / "games";
  const std::uint64_t old = now_seconds() - 3600;
  write_file(games / "Alpha.fm", std::string(1000, 'a'), old);
  write_file(games / "Beta.fm", std::string(2000, 'b'), old - 60);
  write_file(games / "Pipe.fm", std::string(3000, 'p'), old - 120);

  // The service knows each save by its size; the first request waits until the test has put the
  // pipe in place, so that the listing saw a file and the reading meets the pipe.
  TestServer server;
  Gate pipe_in_place;
  std::atomic<bool> first{true};
  server.on("POST", "/api/v1/saves/parse", [&](const RecordedRequest& r, httplib::Response& res) {
    if (first.exchange(false)) pipe_in_place.wait(120s);
    const std::uint64_t id = std::stoull(part(r, "size")) / 1000;
    json summary{{"save_id", id},
                 {"date_created", "2024-08-01"},
                 {"created_on_build", 3},
                 {"humans", {{{"club", "Club " + std::to_string(id)}}}}};
    res.set_content(json{{"status", "ok"}, {"result", summary}}.dump(), "application/json");
  });

  UiHarness h;
  {
    AppState& state = h.locked_state();
    state.account = json{{"username", "mara"}};
    state.token = "t";
    state.config.consent_shown = true;
    state.config.auto_sync = true;
    state.config.sync_personal = true;
  }
  h.frame();
  BackgroundJobs background;
  const fs::path pipe = games / "Pipe.fm";
  // Declared after the jobs, so it runs before they are stopped: should a job be waiting on the
  // pipe all the same, the test fails instead of waiting with it.
  struct Release {
    fs::path pipe;
    ~Release() { release_readers(pipe); }
  } release{pipe};
  background.start_long_lived(h.app().state,
                              JobQueues{std::move(h.jobs()), h.app().jobs, std::move(h.wake())},
                              h.app().jobs, h.app().wake_scan, std::make_shared<RecordingUi>());
  h.app().jobs.send(job::Configure{server.url(), "t"});

  ASSERT_TRUE(state_eventually(h, [](AppState& s) { return s.saves.size() == 3; }));
  fs::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  set_mtime(pipe, old - 120);
  pipe_in_place.open();

  // The other saves sync, and the pipe's row carries the error of a file that cannot be read.
  const bool synced = state_eventually(h, [](AppState& s) {
    return status_of(s, "Alpha") == SyncStatus::Synced &&
           status_of(s, "Beta") == SyncStatus::Synced;
  });
  EXPECT_TRUE(synced) << "the other saves did not sync";
  std::optional<std::string> error;
  {
    auto state = h.app().state->lock();
    if (const FileEntry* entry = state->cache.find(cache_key(pipe))) error = entry->error;
  }
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("File: "), std::string::npos) << *error;

  h.settle();
  EXPECT_EQ(h.probe().find_all("\u2714 Synced").size(), 2u);
  const DrawnItem* name = h.probe().find("Pipe");
  ASSERT_NE(name, nullptr);
  const DrawnItem* mark = h.probe().find_in_row("\u26A0", *name);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->colour, colours().warn_amber);
  h.hover(ImVec2((mark->min.x + mark->max.x) / 2, (mark->min.y + mark->max.y) / 2));
  h.frame();
  EXPECT_NE(h.probe().find(*error, ItemKind::Tooltip), nullptr);

  // Closing stops and joins the jobs at once: none of them waits on the pipe.
  auto closing = std::async(std::launch::async, [&] { background.stop(); });
  const bool closed = closing.wait_for(kSafetyLimit) == std::future_status::ready;
  EXPECT_TRUE(closed) << "closing waited on the pipe";
  if (!closed) release_readers(pipe);
  closing.wait();
}

}  // namespace
