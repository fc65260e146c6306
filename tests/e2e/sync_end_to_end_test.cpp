// The sync engine from end to end, without a window: the stand-in service as a real process,
// saves on disk, the real keyring, the real scan and sync jobs and the shared state.
#include <gtest/gtest.h>

#include <httplib.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "api/token_store.h"
#include "config/cache.h"
#include "config/config.h"
#include "config/data_dir.h"
#include "log/log.h"
#include "state/careers.h"
#include "state/job_requests.h"
#include "support/closed_port.h"
#include "support/devserver_process.h"
#include "support/eventually.h"
#include "support/manual_clock.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "worker/scan_job.h"
#include "worker/sign_in_job.h"
#include "worker/sync_job.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What start-up sets going: the shared state, the scan and sync jobs and their queues. The scan
// job's clock is the test's; dropping the record ends both jobs.
struct RunningApp {
  SharedStatePtr shared;
  Sender<Job> jobs;
  Sender<WakeUp> wake;
  std::thread scan;
  std::thread sync;
  ManualClock& clock;
  std::shared_ptr<RecordingUi> ui;

  RunningApp(AppState initial, const std::string& base_url, ManualClock& clock_,
             std::shared_ptr<RecordingUi> ui_)
      : clock(clock_), ui(std::move(ui_)) {
    shared = std::make_shared<SharedState>(std::move(initial));
    auto [job_sender, job_receiver] = make_queue<Job>();
    auto [wake_sender, wake_receiver] = make_queue<WakeUp>();
    jobs = job_sender;
    wake = wake_sender;
    sync = start_sync_job(SyncJob{shared, std::move(job_receiver), ui, clock.source(), nullptr});
    scan = start_scan_job(ScanJob{shared, job_sender, std::move(wake_receiver), ui, clock.source(),
                                  clock.queue_wait<WakeUp>()});
    // As start-up does: the account is looked up when a token was found.
    auto state = shared->lock();
    jobs.send(job::Configure{base_url, state->token});
    if (state->token) enqueue_account_lookup(*state, jobs);
  }

  ~RunningApp() {
    wake = Sender<WakeUp>();
    scan.join();
    jobs = Sender<Job>();
    sync.join();
  }

  // Returns once a whole scan pass has run after the call began, so that the pass saw the
  // clock as it is now. The job only ever waits on the wake-up queue between passes, and no
  // other wake-up is left queued when this returns.
  void pass() {
    for (int i = 0; i < 2; ++i) {
      const int begun = clock.waits();
      wake.send(WakeUp{});
      ASSERT_TRUE(clock.wait_for_waits(begun + 1, kSafetyLimit)) << "the scan job stopped waiting";
    }
  }

  // Runs scan passes until the condition holds over the locked state; false after a real-time
  // safety limit.
  bool eventually(const std::function<bool(AppState&)>& condition,
                  std::chrono::seconds limit = 90s) {
    return ::eventually(
        [&] {
          if (condition(*shared->lock())) return true;
          const int begun = clock.waits();
          wake.send(WakeUp{});
          clock.wait_for_waits(begun + 1, 1s);
          return false;
        },
        limit);
  }

  // The user's "Sign in", started as the screens start it, with the job's waits between polls
  // cut short. The job's thread, once the user code is in the state (`code`; empty if none came).
  std::thread start_sign_in(const std::string& url, std::string& code) {
    shared->lock()->sign_in = PendingSignIn{"", "", true};
    TimeSource quick = system_time_source();
    quick.sleep = [](std::chrono::milliseconds) { std::this_thread::sleep_for(20ms); };
    std::thread job = start_sign_in_job(SignInJob{url, shared, jobs, ui, quick, nullptr});
    eventually([&](AppState& s) {
      if (s.sign_in && !s.sign_in->user_code.empty()) code = s.sign_in->user_code;
      return !code.empty();
    });
    return job;
  }
};

// What the user chose in an earlier run: consent given, auto-sync on.
void save_consent_and_auto_sync() {
  Config config = default_config();
  config.consent_shown = true;
  config.auto_sync = true;
  Config::save(config);
}

std::map<std::string, SyncStatus> statuses(AppState& state) {
  std::map<std::string, SyncStatus> out;
  const auto in = career_inputs(state);
  for (const auto& save : state.saves)
    out[save.name] = sync_status(in, save);
  return out;
}

bool all_summarized(AppState& state) {
  if (state.saves.empty()) return false;
  for (const auto& save : state.saves) {
    const FileEntry* e = state.cache.find(cache_key(save.path));
    if (!e || !e->summary || e->size != save.size || e->mtime != save.mtime) return false;
  }
  return true;
}

bool latest_saves_synced(AppState& state) {
  const auto in = career_inputs(state);
  const auto all = careers_with_status(in);
  const auto& list = all.careers;
  if (list.size() != 3) return false;
  for (const auto& career : list) {
    if (!career.key || sync_status(in, *career.saves.front()) != SyncStatus::Synced) return false;
  }
  return state.sync_pending.empty();
}

struct LogLine {
  std::string method, path;
  std::uint64_t received = 0;
};

std::vector<LogLine> parse_requests(const fs::path& log) {
  std::vector<LogLine> lines;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    LogLine l;
    int status = 0;
    std::string received;
    words >> l.method >> l.path >> status >> received;
    if (l.path != "/api/v1/saves/parse") continue;
    if (received.rfind("received=", 0) == 0) l.received = std::stoull(received.substr(9));
    lines.push_back(l);
  }
  return lines;
}

// A user's home with the game's saves folder in Documents, consent given and auto-sync on in an
// earlier run; a folder for the stand-in service's data and its log of requests; the test's
// clock.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { save_consent_and_auto_sync(); }

  // Saves written an hour ago, so that none is still being written when the scan first sees it.
  static SampleSaves an_hour_old(int careers, int copies, int size_mb) {
    return {
        .careers = careers, .copies = copies, .size_mb = size_mb, .mtime = now_seconds() - 3600};
  }

  TempHome home;
  TempDir service_data;
  const fs::path games = home.documents() / "Sports Interactive" / "Football Manager 26" / "games";
  const fs::path request_log = service_data / "requests.log";
  ManualClock clock{now_seconds()};
  std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
};

class KeyringSyncEndToEnd : public EndToEnd {};
class SyncEndToEnd : public EndToEnd {};

TEST_F(KeyringSyncEndToEnd, SignInSummarizeSyncRestartAndResyncAChangedSave) {
  ASSERT_TRUE(write_sample_saves(games, an_hour_old(3, 2, 30)));
  // Three careers: Career1 with two older copies, the others alone.
  for (const char* extra : {"Career2 backup 1.fm", "Career2 backup 2.fm", "Career3 backup 1.fm",
                            "Career3 backup 2.fm"}) {
    fs::remove(games / extra);
  }
  std::uint64_t total_save_bytes = 0;
  for (const auto& entry : fs::directory_iterator(games))
    total_save_bytes += entry.file_size();

  DevServerProcess server({"--data", service_data.path().string(), "--log", request_log.string(),
                           "--poll-interval", "1"});
  delete_token();
  {
    AppState initial;
    initial.config = Config::load();
    initial.cache = Cache::load();
    initial.token = load_token();
    ASSERT_EQ(initial.token, std::nullopt);
    RunningApp app(std::move(initial), server.url(), clock, ui);

    // Signed out: the folders are found, but no save is listed or sent anywhere.
    ASSERT_TRUE(app.eventually([](AppState& s) { return !s.folders.empty(); }));
    EXPECT_TRUE(app.shared->lock()->saves.empty());

    // A device sign-in, approved in the service's page.
    std::string code;
    std::thread sign_in = app.start_sign_in(server.url(), code);
    ASSERT_FALSE(code.empty());
    httplib::Client browser("127.0.0.1", server.port());
    auto allowed = browser.Post("/device/allow", httplib::Params{{"user_code", code}});
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200);
    sign_in.join();

    ASSERT_TRUE(app.eventually([](AppState& s) { return s.account.has_value(); }));
    EXPECT_TRUE(load_token().has_value());

    // Every save is summarized; the latest save of each career is synced.
    ASSERT_TRUE(app.eventually([](AppState& s) {
      return all_summarized(s) && latest_saves_synced(s);
    })) << "not every career was synced";
    auto state = app.shared->lock();
    EXPECT_EQ(state->saves.size(), 5u);
    EXPECT_EQ(careers_with_status(career_inputs(*state)).careers.front().saves.size(), 3u);
    EXPECT_EQ(state->sync_message.rfind("Last synced: Career", 0), 0u) << state->sync_message;
  }

  // What reached the disk: every summary, and the sync marks of the three latest saves.
  const Cache on_disk = Cache::load();
  EXPECT_EQ(on_disk.files.size(), 5u);
  int synced = 0;
  for (const auto& [path, entry] : on_disk.files) {
    EXPECT_TRUE(entry.summary.has_value()) << path;
    if (entry.synced_mtime) {
      ++synced;
      EXPECT_EQ(*entry.synced_mtime, entry.mtime) << path;
    }
  }
  EXPECT_EQ(synced, 3);

  const auto first_run = parse_requests(request_log);
  std::uint64_t sent = 0;
  for (const auto& l : first_run)
    sent += l.received;
  std::cout << "first run: " << first_run.size() << " parse requests, " << sent
            << " bytes received by the service for 5 saves (8 exchanges) holding "
            << total_save_bytes << " bytes\n";
  EXPECT_LT(sent * 50, total_save_bytes) << "the exchange sent far more than small pieces";

  // A restart from the files on disk: synced at once, and nothing is parsed again.
  {
    AppState initial;
    initial.config = Config::load();
    initial.cache = Cache::load();
    initial.token = load_token();
    RunningApp app(std::move(initial), server.url(), clock, ui);
    ASSERT_TRUE(app.eventually([](AppState& s) { return !s.saves.empty(); }));
    {
      auto state = app.shared->lock();
      EXPECT_TRUE(latest_saves_synced(*state));
      // Older copies were never synced themselves.
      EXPECT_EQ(statuses(*state)["Career1 backup 1"], SyncStatus::NotSynced);
    }
    for (int pass = 0; pass < 3; ++pass)
      app.pass();
    EXPECT_EQ(parse_requests(request_log).size(), first_run.size());

    // The game writes Career2 again, at the test clock's time: it turns Changed, and waits
    // until it has kept its size and time for 15 seconds.
    const fs::path career2 = games / "Career2.fm";
    {
      std::fstream file(career2, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(64);
      file << "rewritten";
    }
    set_mtime(career2, clock.wall_seconds());
    app.pass();
    EXPECT_EQ(statuses(*app.shared->lock())["Career2"], SyncStatus::Changed);
    for (const auto step : {5s, 5s, 4s}) {
      clock.advance(step);
      app.pass();
    }
    // 14 seconds after it was first seen with this size and time: still settling.
    EXPECT_EQ(parse_requests(request_log).size(), first_run.size());
    EXPECT_EQ(statuses(*app.shared->lock())["Career2"], SyncStatus::Changed);

    clock.advance(1s);
    ASSERT_TRUE(
        app.eventually([](AppState& s) { return all_summarized(s) && latest_saves_synced(s); }));
    // The bytes changed but the career's state did not, and the service says so.
    EXPECT_EQ(app.shared->lock()->sync_message, "Career2: already up to date");
    EXPECT_GT(parse_requests(request_log).size(), first_run.size());
  }
}

// How many times the service was asked for the account, by its request log.
int account_lookups(const fs::path& log) {
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line);)
    count += line.rfind("GET /api/v1/me ", 0) == 0;
  return count;
}

// Started before the network is up, as at logon: the look-up of the account finds no service,
// the service appears 20 seconds later, and the look-up asked again after its wait lets every
// career sync without a restart. The clock is the test's, so no real 30 seconds pass.
TEST_F(SyncEndToEnd, AnAccountLookUpThatFailedAtStartIsAskedAgainAndEveryCareerSyncs) {
  ASSERT_TRUE(write_sample_saves(games, an_hour_old(3, 0, 4)));
  ClosedPort service_port;  // where the service will listen once it is up
  AppState initial;
  initial.config = Config::load();
  initial.token = "late-token";
  RunningApp app(std::move(initial), service_port.url(), clock, ui);

  ASSERT_TRUE(app.eventually([](AppState& s) { return s.error.has_value(); }));
  {
    auto state = app.shared->lock();
    EXPECT_EQ(state->error->rfind("Network: ", 0), 0u) << *state->error;
    EXPECT_FALSE(state->account);
    EXPECT_EQ(state->token, "late-token");
    EXPECT_TRUE(state->saves.empty());
  }
  for (int i = 0; i < 4; ++i) {
    clock.advance(5s);
    app.pass();
  }

  // 20 seconds late, the service starts where the program looks for it.
  service_port.release();
  DevServerProcess server({"--port", std::to_string(service_port.port()), "--data",
                           service_data.path().string(), "--log", request_log.string(), "--account",
                           "player:late-token"});
  ASSERT_EQ(server.port(), service_port.port());
  clock.advance(9s);
  app.pass();
  EXPECT_EQ(account_lookups(request_log), 0) << "asked again before its wait of 30 seconds ended";
  EXPECT_FALSE(app.shared->lock()->account);

  clock.advance(1s);
  ASSERT_TRUE(app.eventually([](AppState& s) { return s.account.has_value(); }));
  EXPECT_FALSE(app.shared->lock()->error);
  ASSERT_TRUE(app.eventually([](AppState& s) {
    return all_summarized(s) && latest_saves_synced(s);
  })) << "not every career was synced";
  EXPECT_EQ(account_lookups(request_log), 1);
}

// A whole run as the program's log records it: a device sign-in, every career synced, then the
// service refuses the token and the program signs out. The log tells what happened and keeps
// nothing that would let a reader sign in: no token, no device code, no user code.
TEST_F(KeyringSyncEndToEnd, TheLogOfAWholeRunTellsWhatHappenedAndKeepsNoSecret) {
  ASSERT_TRUE(write_sample_saves(games, an_hour_old(2, 0, 4)));
  DevServerProcess server({"--data", service_data.path().string(), "--poll-interval", "1"});
  delete_token();
  std::string token, user_code, device_code;
  {
    Log log(data_dir(), clock.source().wall_seconds);
    const InstalledLog installed(log);
    AppState initial;
    initial.config = Config::load();
    RunningApp app(std::move(initial), server.url(), clock, ui);

    std::thread sign_in = app.start_sign_in(server.url(), user_code);
    ASSERT_FALSE(user_code.empty());
    httplib::Client browser("127.0.0.1", server.port());
    auto control = browser.Get("/_control/state");
    ASSERT_TRUE(control);
    const auto service_state = nlohmann::json::parse(control->body);
    for (const auto& device : service_state["devices"]) {
      if (device["user_code"] == user_code) device_code = device["device_code"];
    }
    ASSERT_FALSE(device_code.empty());
    ASSERT_TRUE(browser.Post("/device/allow", httplib::Params{{"user_code", user_code}}));
    sign_in.join();
    ASSERT_TRUE(app.eventually([](AppState& s) {
      return s.account.has_value() && all_summarized(s) && s.sync_pending.empty() &&
             s.sync_message.rfind("Last synced: ", 0) == 0;
    }));
    token = load_token().value_or("");
    ASSERT_FALSE(token.empty());

    // The service stops taking the token: the next look-up of the account signs the program out.
    ASSERT_TRUE(
        browser.Post("/_control/misbehave", R"({"unauthorized": true})", "application/json"));
    enqueue_account_lookup(*app.shared->lock(), app.jobs);
    ASSERT_TRUE(app.eventually([](AppState& s) { return !s.token && !s.account; }));
  }

  const std::string written = read_file(data_dir() / "kestrow.log");
  std::cout << written;
  for (const auto& [what, secret] : {std::pair<const char*, std::string>{"the token", token},
                                     {"the device code", device_code},
                                     {"the user code", user_code}}) {
    EXPECT_EQ(written.find(secret), std::string::npos) << "the log holds " << what;
  }
  EXPECT_EQ(written.find("Bearer"), std::string::npos);
  EXPECT_EQ(written.find(games.string()), std::string::npos) << "a save's folder was logged";
  for (const char* event :
       {" INFO  sign-in: waiting for the user to approve the device\n",
        " INFO  signed in (device sign-in)\n", " INFO  sync of Career1.fm: started\n",
        " INFO  sync of Career1.fm: synced\n", " INFO  summary of Career2.fm: done\n",
        " ERROR request failed: GET /api/v1/me 401: unauthorized\n",
        " INFO  signed out: You were signed out. Sign in again.\n"}) {
    EXPECT_NE(written.find(event), std::string::npos) << "missing:" << event;
  }
}

}  // namespace
