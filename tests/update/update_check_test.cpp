// The update check against a real server on loopback: what an announcement records, what it
// leaves alone, its silence on failures and its six-hour rhythm.

#include <gtest/gtest.h>

#include <thread>

#include "state/queue.h"
#include "support/manual_clock.h"
#include "support/recording_ui.h"
#include "support/test_server.h"
#include "support/versions.h"
#include "update/update_check.h"

namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// The path every check asks for; the handler below answers it and the first test checks that
// requests go to it.
constexpr const char* kLatest = "/api/v1/app/latest";

// A service whose announcement a test can change between checks.
struct Service {
  TestServer server;
  // Guards status and body: the server answers on its own thread while the test thread changes the
  // announcement between checks.
  std::mutex mutex;
  int status = 200;
  std::string body;

  Service() {
    // Reads status and body under the lock on each request, so whatever the last announce or
    // answer set is what the next check receives.
    server.on("GET", kLatest, [this](const RecordedRequest&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      res.status = status;
      res.set_content(body, "application/json");
    });
  }
  // Sends the JSON as text, with status 200 unless a test asks for another.
  void announce(const json& reply, int code = 200) { answer(reply.dump(), code); }
  // Takes raw text so failure cases can serve bodies that are not JSON at all, such as an HTML
  // page.
  void answer(std::string text, int code) {
    std::lock_guard lock(mutex);
    status = code;
    body = std::move(text);
  }
};

struct Check {
  Service service;
  // The state starts from an empty AppState, so no update is recorded before the first run.
  SharedStatePtr state = std::make_shared<SharedState>(AppState{});
  std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
  UpdateCheckJob job;

  Check() {
    job.base_url = service.server.url();
    job.state = state;
    job.ui = ui;
    job.offer_installer = true;  // as where the system judges installer signatures
  }
  // Runs one check on the calling thread, then reads the recorded update under the state's lock as
  // it stands afterwards.
  std::optional<UpdateInfo> run() {
    check_for_update(job);
    return state->lock()->update;
  }
};

// A full reply: version, release page and a Windows installer whose digest is 64 characters, the
// length of a hex SHA-256.
json announcement(const std::string& version) {
  return json{{"version", version},
              {"page", "https://example.test/releases/" + version},
              {"windows",
               {{"url", "https://example.test/downloads/Kestrow-Setup-" + version + ".exe"},
                {"sha256", std::string(64, 'a')}}}};
}

TEST(UpdateCheck, ANewerVersionIsRecordedWithItsPageAndInstaller) {
  Check c;
  const std::string newer = next_minor_version();
  json reply = announcement(newer);
  // An upper-case digest; the expected record below holds the same digest in lower case.
  reply["windows"]["sha256"] = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
  c.service.announce(reply);
  const auto update = c.run();
  ASSERT_TRUE(update);
  // A fresh record takes the announced page and installer as given and starts at the Idle stage.
  EXPECT_EQ(*update,
            (UpdateInfo{
                newer,
                "https://example.test/releases/" + newer,
                UpdateDownload{"https://example.test/downloads/Kestrow-Setup-" + newer + ".exe",
                               "abcdef0123456789abcdef0123456789abcdef0123456789abcdef01"
                               "23456789"},
                update_stage::Idle{},
            }));
  // Exactly one repaint per successful check.
  EXPECT_EQ(c.ui->repaints(), 1);
  // Asked without a token, for JSON.
  const auto requests = c.service.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, kLatest);
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_FALSE(requests[0].has_header("Authorization"));
}

// The padded text still counts as newer, yet the record keeps the spaces instead of a trimmed
// copy.
TEST(UpdateCheck, TheVersionTextIsKeptAsReceived) {
  Check c;
  const std::string padded = " " + next_minor_version() + " ";
  c.service.announce(json{{"version", padded}});
  const auto update = c.run();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version, padded);
}

TEST(UpdateCheck, WithoutAPageTheServicesDownloadPageIsOffered) {
  Check c;
  // The page here is the number 7, so it is ignored, and the fallback is the base address with its
  // trailing slashes dropped plus "/download".
  c.job.base_url = c.service.server.url() + "//";  // trimmed like every service address
  c.service.announce(json{{"version", next_minor_version()}, {"page", 7}});
  const auto update = c.run();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->page, c.service.server.url() + "/download");
}

TEST(UpdateCheck, AnInstallerNeedsBothItsAddressAndItsDigestAsText) {
  // Each reply lacks a text address or a text digest, or is not an object; the version is still
  // recorded but without a download.
  const json windows_members[] = {
      json{{"url", "https://example.test/x.exe"}},
      json{{"sha256", std::string(64, 'a')}},
      json{{"url", "https://example.test/x.exe"}, {"sha256", 12}},
      json{{"url", nullptr}, {"sha256", std::string(64, 'a')}},
      json::array({"https://example.test/x.exe", std::string(64, 'a')}),
      json("https://example.test/x.exe"),
  };
  for (const json& windows : windows_members) {
    Check c;
    c.service.announce(json{{"version", next_minor_version()}, {"windows", windows}});
    const auto update = c.run();
    ASSERT_TRUE(update) << windows;
    EXPECT_EQ(update->download, std::nullopt) << windows;
  }
}

TEST(UpdateCheck, OnThisSystemTheWindowsInstallerIsNeverOffered) {
  // Without a verdict on the installer's signature there is nothing safe to start: the banner
  // offers the release page instead.
  Check c;
  // Restores the default of a freshly built job; with it, even a full announcement leaves the
  // download empty while its page is still taken.
  c.job.offer_installer = UpdateCheckJob{}.offer_installer;
  c.service.announce(announcement(next_minor_version()));
  const auto update = c.run();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->download, std::nullopt);
  EXPECT_EQ(update->page, "https://example.test/releases/" + next_minor_version());
}

TEST(UpdateCheck, RepliesWithoutANewerVersionRecordNothingButRepaint) {
  // The same or an older version, a version that is not text, no version at all, or a reply that
  // is not an object: nothing is recorded, yet the window still repaints once.
  const json replies[] = {
      json{{"version", program_version()}},
      json{{"version", previous_version()}},
      json{{"version", 1}},
      json{{"version", nullptr}},
      json{{"page", "https://x.test/"}},
      json::array({next_minor_version()}),
      json(next_minor_version()),
  };
  for (const json& reply : replies) {
    Check c;
    c.service.announce(reply);
    EXPECT_EQ(c.run(), std::nullopt) << reply;
    EXPECT_EQ(c.ui->repaints(), 1) << reply;
  }
}

TEST(UpdateCheck, FailuresAreSilentAndKeepWhatWasRecorded) {
  Check c;
  c.service.announce(announcement(next_minor_version()));
  const auto recorded = c.run();
  ASSERT_TRUE(recorded);
  // The repaint count after the one success. The failures below must not raise it, which is
  // checked after the unreachable address.
  const int repaints = c.ui->repaints();

  // Each error status carries a valid, newer announcement, and the last case has status 200 with a
  // body that is not JSON; none of them may change the record.
  const std::pair<std::string, int> failures[] = {
      {announcement(next_major_version()).dump(), 404},
      {announcement(next_major_version()).dump(), 500},
      {announcement(next_major_version()).dump(), 401},
      {"<html>not json</html>", 200},
  };
  for (const auto& [body, status] : failures) {
    c.service.answer(body, status);
    EXPECT_EQ(c.run(), recorded) << status << " " << body;
  }
  // Nobody listening at all.
  c.job.base_url = "http://127.0.0.1:1";
  EXPECT_EQ(c.run(), recorded);
  EXPECT_EQ(c.ui->repaints(), repaints);
  // An announcement that stops naming the release does not take it back either.
  c.job.base_url = c.service.server.url();
  c.service.announce(json{{"version", program_version()}});
  // Unlike a first check, where such a reply records nothing, an existing record survives a reply
  // that is no longer newer.
  EXPECT_EQ(c.run(), recorded);
}

TEST(UpdateCheck, TheSameVersionAgainKeepsTheStageOfADownloadUnderWay) {
  Check c;
  c.service.announce(announcement(next_minor_version()));
  ASSERT_TRUE(c.run());
  // Writes the stage straight through the state's lock, the way a download in progress would leave
  // it.
  c.state->lock()->update->stage = update_stage::Downloading{};
  // Even with another page and digest: the text names the same release.
  json again = announcement(next_minor_version());
  again["page"] = "https://example.test/other";
  again["windows"]["sha256"] = std::string(64, 'b');
  c.service.announce(again);
  const auto update = c.run();
  ASSERT_TRUE(update);
  // The whole earlier record is kept, not just its stage: page and digest stay those of the first
  // announcement.
  EXPECT_EQ(update->stage, UpdateStage(update_stage::Downloading{}));
  EXPECT_EQ(update->page, "https://example.test/releases/" + next_minor_version());
  EXPECT_EQ(update->download->sha256, std::string(64, 'a'));
}

TEST(UpdateCheck, ADifferentNewerVersionReplacesTheRecordAndStartsFromIdle) {
  // Every stage other than Idle; each must give way to Idle once another version is announced.
  const UpdateStage stages[] = {update_stage::Downloading{}, update_stage::HandedOver{},
                                update_stage::Failed{"The download didn't match."}};
  for (const UpdateStage& stage : stages) {
    Check c;
    c.service.announce(announcement(next_minor_version()));
    ASSERT_TRUE(c.run());
    c.state->lock()->update->stage = stage;
    c.service.announce(announcement(next_major_version()));
    const auto update = c.run();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->version, next_major_version());
    EXPECT_EQ(update->page, "https://example.test/releases/" + next_major_version());
    EXPECT_EQ(update->stage, UpdateStage(update_stage::Idle{}));
  }
}

// The waits at both ends of their ranges: the first check within a minute of the start, later
// ones 6 h ± 10 %, a failed one again within 5 to 30 minutes, or after what a busy service's
// Retry-After asks (1 to 1.5 times it, at most 30 minutes of it).
TEST(UpdateCheck, WaitsAreDrawnFromTheirRanges) {
  struct Case {
    const char* what;
    std::optional<ApiError> failure;
    milliseconds lowest;
    milliseconds highest;
  };
  // A 503 asking for 3600 s. The wait is capped at 30 minutes, and 1 to 1.5 times that gives the
  // 30 to 45 minutes in the table.
  ApiError busy = with_http_status(ApiError::server("HTTP 503"), 503);
  busy.retry_after = 3600;
  // 6 h is 21600 s, and ±10 % gives 19440 to 23760 s. A 429 asking for only 10 s still waits the 5
  // to 30 minutes of any failure.
  const Case table[] = {
      {"after an answer", std::nullopt, std::chrono::seconds(19'440), std::chrono::seconds(23'760)},
      {"after a failure", ApiError::network("down"), std::chrono::minutes(5),
       std::chrono::minutes(30)},
      {"after a 429 asking for 10 s", ApiError::rate_limited(10), std::chrono::minutes(5),
       std::chrono::minutes(30)},
      {"after a 503 asking for an hour", busy, std::chrono::minutes(30), std::chrono::minutes(45)},
  };
  ManualClock clock;
  for (const Case& c : table) {
    // Fixing the clock's draw at 0.0 and then 1.0 pins each wait to the two ends of its range.
    clock.draw_at(0.0);
    EXPECT_EQ(next_update_check_wait(c.failure, clock.source()), c.lowest) << c.what;
    clock.draw_at(1.0);
    EXPECT_EQ(next_update_check_wait(c.failure, clock.source()), c.highest) << c.what;
  }
  clock.draw_at(0.0);
  // The first check waits somewhere from 0 to 60 s.
  EXPECT_EQ(first_update_check_wait(clock.source()), milliseconds(0));
  clock.draw_at(1.0);
  EXPECT_EQ(first_update_check_wait(clock.source()), std::chrono::seconds(60));
}

TEST(UpdateCheck, ChecksSoonAfterStartThenAboutEverySixHoursAndSoonerAfterAFailure) {
  Check c;
  c.service.announce(json{{"version", program_version()}});
  ManualClock clock;
  // A draw of 0.5 puts every wait at the middle of its range: 30 s first, 21600 s after an answer,
  // (5 + 30) / 2 = 17.5 minutes = 1050 s after a failure.
  clock.draw_at(0.5);
  auto stop = std::make_shared<StopSignal>();
  // The job's sleep moves the test clock and then holds the job until the test lets it go.
  auto [slept, slept_in] = make_queue<milliseconds>();
  auto [resume, resume_in] = make_queue<int>();
  // Shared, so every copy of the sleep function below receives from the same end.
  auto resume_end = std::make_shared<Receiver<int>>(std::move(resume_in));
  c.job.time = clock.source();
  // Moves the clock first, then reports the wait, then blocks. The test therefore always reads a
  // wait while the job is held, and the request count cannot change under it.
  c.job.time.sleep = [advance = clock.source().sleep, slept = slept, resume_end](milliseconds d) {
    advance(d);
    slept.send(d);
    resume_end->receive();
  };
  c.job.stop = stop;
  // The thread gets its own copy of the job, but state, ui and stop are shared pointers, so the
  // test sees what the job records.
  std::thread thread([job = c.job] { run_update_check_job(job); });

  // Each check comes after a sleep; the safety net is real time, never the test's clock.
  milliseconds asked{0};
  const auto next_sleep = [&, &slept_in = slept_in] {
    // Gives up after 20 s of real time, so a job that never sleeps again fails the test instead of
    // hanging it; asked receives the wait.
    return slept_in.receive_for(std::chrono::seconds(20), &asked);
  };
  ASSERT_EQ(next_sleep(), ReceiveStatus::Received);
  EXPECT_EQ(asked, std::chrono::seconds(30)) << "the first check waits half a minute at mid-draw";
  // The job sleeps before its first request.
  EXPECT_EQ(c.service.server.requests().size(), 0u);
  resume.send(1);
  ASSERT_EQ(next_sleep(), ReceiveStatus::Received);
  // The midpoint of 6 h ± 10 % is the interval itself.
  EXPECT_EQ(asked, kUpdateCheckInterval);
  EXPECT_EQ(c.service.server.requests().size(), 1u);
  // The program's own version is not newer, so nothing is recorded.
  EXPECT_EQ(c.state->lock()->update, std::nullopt);

  // A 500 makes this check a failure, so the next wait is the shorter failure wait.
  c.service.answer("{}", 500);
  resume.send(1);
  ASSERT_EQ(next_sleep(), ReceiveStatus::Received);
  EXPECT_EQ(asked, std::chrono::seconds(1050)) << "17.5 minutes after a failure at mid-draw";
  EXPECT_EQ(c.service.server.requests().size(), 2u);

  c.service.announce(announcement(next_minor_version()));
  resume.send(1);
  ASSERT_EQ(next_sleep(), ReceiveStatus::Received);
  EXPECT_EQ(asked, kUpdateCheckInterval);
  EXPECT_EQ(c.service.server.requests().size(), 3u);
  EXPECT_EQ(c.state->lock()->update->version, next_minor_version());

  // The stop is requested while the job is held in its sleep; once released, it ends without
  // another request, so the count stays at 3.
  stop->request_stop();
  resume.send(1);
  thread.join();
  EXPECT_EQ(c.service.server.requests().size(), 3u);
}

}  // namespace
