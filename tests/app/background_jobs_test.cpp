// The owner of the background threads stops them when the window closes: a request in flight is
// cut short, a sign-in waiting between polls ends, and nothing an interrupted job saw is stored.

#include <gtest/gtest.h>

#include "app/background_jobs.h"
#include "config/cache.h"
#include "config/data_dir.h"
#include "support/eventually.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/versions.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Whether the server has seen a request for the path.
bool asked_for(const TestServer& server, const std::string& path) {
  for (const auto& r : server.requests()) {
    if (r.path == path) return true;
  }
  return false;
}

TEST(BackgroundJobs, StoppingCutsAParseRequestShortAndStoresNothing) {
  TempHome home;
  TestServer server;
  Gate never;
  server.on("POST", "/api/v1/saves/parse", [&](const RecordedRequest&, httplib::Response& res) {
    never.wait(120s);  // longer than a request may take
    res.status = 500;
  });
  const auto save = home.home() / "Career.fm";
  write_file(save, std::string(1000, 's'), 1'650'000'000);

  auto state = std::make_shared<SharedState>(AppState{});
  state->lock()->summarize_pending.insert(save);
  auto [jobs, jobs_in] = make_queue<Job>();
  auto [wake, wake_in] = make_queue<WakeUp>();
  BackgroundJobs background;
  background.start_long_lived(state, JobQueues{std::move(jobs_in), jobs, std::move(wake_in)}, jobs,
                              wake, std::make_shared<RecordingUi>());
  jobs.send(job::Configure{server.url(), "t"});
  jobs.send(job::Summarize{save});
  jobs.send(job::Sync{save, true, false});  // still queued when the stop comes: dropped
  ASSERT_TRUE(eventually([&] { return asked_for(server, "/api/v1/saves/parse"); }, kSafetyLimit));

  background.stop();
  never.open();
  // Had the request run to its time limit, the failure would be recorded and cache.json written.
  auto locked = state->lock();
  EXPECT_EQ(locked->cache.find(cache_key(save)), nullptr);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "cache.json"));
  EXPECT_TRUE(locked->sync_message.empty());
  int parses = 0;
  for (const auto& r : server.requests())
    parses += r.path == "/api/v1/saves/parse";
  EXPECT_EQ(parses, 1);
  // Sends after the stop go nowhere.
  EXPECT_FALSE(jobs.send(job::RefreshAccount{}));
}

TEST(BackgroundJobs, StoppingEndsASignInWaitingForItsNextPollWithoutAMessage) {
  TempHome home;
  TestServer server;
  server.on("POST", "/api/v1/device/start", [&](const RecordedRequest&, httplib::Response& res) {
    res.set_content(json{{"device_code", "d"},
                         {"user_code", "ABCD-1234"},
                         {"verification_uri_complete", server.url() + "/device"},
                         {"interval", 10}}
                        .dump(),
                    "application/json");
  });
  server.on("POST", "/api/v1/device/poll",
            [](const RecordedRequest&, httplib::Response& res) { res.status = 202; });
  auto state = std::make_shared<SharedState>(AppState{});
  state->lock()->sign_in = PendingSignIn{"", "", true};
  auto [jobs, jobs_in] = make_queue<Job>();

  BackgroundJobs background;
  background.start_sign_in(SignInJob{server.url(), state, jobs, nullptr, {}, nullptr});
  // The code has arrived: the job now sleeps ten seconds before its first poll.
  ASSERT_TRUE(eventually([&] { return !state->lock()->sign_in->user_code.empty(); }, kSafetyLimit));
  ASSERT_EQ(state->lock()->sign_in->user_code, "ABCD-1234");

  background.stop();
  EXPECT_EQ(state->lock()->error, std::nullopt);
  EXPECT_FALSE(jobs_in.try_receive().has_value());
}

TEST(BackgroundJobs, StoppingEndsTheUpdateCheckBetweenChecks) {
  TempHome home;
  TestServer server;
  server.on("GET", "/api/v1/app/latest", [](const RecordedRequest&, httplib::Response& res) {
    res.set_content(json{{"version", program_version()}}.dump(), "application/json");
  });
  auto state = std::make_shared<SharedState>(AppState{});
  BackgroundJobs background;
  UpdateCheckJob job;
  job.base_url = server.url();
  job.state = state;
  background.start_update_check(std::move(job));
  ASSERT_TRUE(eventually([&] { return asked_for(server, "/api/v1/app/latest"); }, kSafetyLimit));

  // The next check is six hours away; the stop ends that wait, and the thread is joined.
  background.stop();
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(BackgroundJobs, StoppingCutsAnInstallerDownloadShortWithoutAnOutcome) {
  TempHome home;
  TempDir folder;
  TestServer server;
  Gate never;
  server.on("GET", "/downloads/Kestrow-Setup-0.2.0.exe",
            [&](const RecordedRequest&, httplib::Response& res) {
              never.wait(120s);  // longer than a request may take
              res.set_content("late", "application/octet-stream");
            });
  auto state = std::make_shared<SharedState>(AppState{});
  auto ui = std::make_shared<RecordingUi>();
  InstallerJob job;
  job.version = "0.2.0";
  job.page = "https://example.test/releases/0.2.0";
  job.download =
      UpdateDownload{server.url() + "/downloads/Kestrow-Setup-0.2.0.exe", std::string(64, 'a')};
  job.base_url = server.url();
  job.state = state;
  job.ui = ui;
  job.steps.folder = folder.path();
  state->lock()->update =
      UpdateInfo{job.version, job.page, job.download, update_stage::Downloading{}};

  BackgroundJobs background;
  background.start_installer(std::move(job));
  ASSERT_TRUE(eventually([&] { return asked_for(server, "/downloads/Kestrow-Setup-0.2.0.exe"); },
                         kSafetyLimit));
  background.stop();
  never.open();
  // Closing is no failure: no message, no page opened, nothing written.
  EXPECT_EQ(state->lock()->update->stage, UpdateStage(update_stage::Downloading{}));
  EXPECT_TRUE(ui->opened_urls().empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
