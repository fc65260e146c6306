// The sync engine against the stand-in service as a real process that misbehaves in every way it
// can: the account is refused, requests are rate limited, saves are refused, connections drop,
// replies end early or are far too large or too slow, calls are redirected to another origin, and
// the service disappears. Throughout, no save counts as synced that the service did not store,
// the token goes to no other origin, and afterwards the engine syncs everything and cache.json
// reads back.
#include <gtest/gtest.h>

#include <httplib.h>

#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/save_summary.h"
#include "config/cache.h"
#include "config/data_dir.h"
#include "support/devserver_process.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "worker/sync_job.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kToken = "tok-fault-injection";
// The client's limit for one whole request. The product's is 60 seconds of real time; the test
// lowers it through the client's settings so that a reply "near the limit" costs seconds.
constexpr auto kTimeLimit = 6s;
constexpr int kNearTheLimitMs = 4000;  // two thirds of the limit: late, but in time
constexpr int kPastTheLimitMs = 30'000;

// A checkpoint as the service stores it, for comparing the two sides.
using Stored = std::tuple<std::uint64_t, std::string, std::uint64_t, std::string, std::uint64_t>;

Stored stored_form(const Checkpoint& c) {
  return {c.save_id, c.date_created, c.created_on_build, c.ingame_date, c.game_time_seconds};
}

class KeyringFaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    games_ = home_.documents() / "games";
    ASSERT_TRUE(write_sample_saves(
        games_, {.careers = 10, .copies = 0, .size_mb = 3, .mtime = 1'700'000'000}));
    start_service();
    shared_ = std::make_shared<SharedState>(AppState{});
    other_.on("GET", "/api/v1/me", [](const RecordedRequest&, httplib::Response& res) {
      res.set_content(R"({"username":"someone else"})", "application/json");
    });
    // Another site knows nothing of the token, so it refuses what needs one.
    other_.on("POST", "/api/v1/saves/parse",
              [](const RecordedRequest&, httplib::Response& res) { res.status = 401; });
  }

  void start_service(std::optional<int> port = std::nullopt) {
    std::vector<std::string> args = {"--data",    (data_ / "service").string(),
                                     "--log",     (data_ / "requests.log").string(),
                                     "--account", std::string("ana:") + kToken};
    if (port) args.insert(args.end(), {"--port", std::to_string(*port)});
    service_.emplace(args);
    url_ = service_->url();
  }

  // A fresh client, as after a Configure with the token (and the lowered time limit).
  void connect() {
    worker_.client = std::make_unique<ApiClient>(url_, kToken, HttpSettings{kTimeLimit, {}});
  }

  void misbehave(const json& switches) {
    httplib::Client control("127.0.0.1", service_->port());
    auto reply = control.Post("/_control/misbehave", switches.dump(), "application/json");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);
  }

  void calm() {
    misbehave({{"rate_limit", 0},
               {"unauthorized", false},
               {"unsupported", false},
               {"slow_ms", 0},
               {"oversized", false},
               {"drop", 0},
               {"truncate", 0},
               {"redirect", ""}});
  }

  fs::path save(int career) const { return games_ / ("Career" + std::to_string(career) + ".fm"); }

  void run(const Job& job) { handle_job(worker_, job, *shared_, clock_.source()); }
  void summarize(int career) { run(job::Summarize{save(career)}); }
  void sync(int career) { run(job::Sync{save(career), true, false}); }

  const FileEntry* entry(int career) {
    return shared_->lock()->cache.find(cache_key(save(career)));
  }
  bool synced(int career) {
    const FileEntry* e = entry(career);
    return e != nullptr && e->synced_mtime.has_value();
  }
  std::string sync_message() { return shared_->lock()->sync_message; }

  // Every checkpoint the service holds for the account.
  std::set<Stored> stored_on_service() {
    httplib::Client control("127.0.0.1", service_->port());
    auto reply = control.Get("/_control/state");
    if (!reply || reply->status != 200) return {};
    std::set<Stored> out;
    const json state = json::parse(reply->body);
    for (const json& career : state["accounts"]["ana"]["careers"]) {
      for (const json& point : career["checkpoints"]) {
        out.insert(Stored(career["save_id"].get<std::uint64_t>(),
                          career["date_created"].get<std::string>(),
                          career["created_on_build"].get<std::uint64_t>(),
                          point[0].get<std::string>(), point[1].get<std::uint64_t>()));
      }
    }
    return out;
  }

  // The promise that matters most: what the program marks as synced, the service holds.
  void expect_every_synced_save_stored() {
    const auto stored = stored_on_service();
    auto state = shared_->lock();
    for (const auto& [path, e] : state->cache.files) {
      if (!e.synced_mtime) continue;
      ASSERT_TRUE(e.summary && e.summary->checkpoint()) << path << " synced without a summary";
      EXPECT_TRUE(stored.contains(stored_form(*e.summary->checkpoint())))
          << path << " counts as synced, but the service does not hold it";
    }
  }

  void expect_no_token_elsewhere() {
    for (const RecordedRequest& r : other_.requests()) {
      EXPECT_FALSE(r.has_header("Authorization")) << r.method << " " << r.path;
      for (const auto& [name, value] : r.headers)
        EXPECT_EQ(value.find(kToken), std::string::npos) << name;
      EXPECT_EQ(r.body.find(kToken), std::string::npos) << r.path;
    }
  }

  TempHome home_;
  TempDir data_;
  fs::path games_;
  std::optional<DevServerProcess> service_;
  std::string url_;
  TestServer other_;  // another origin on loopback that records whatever reaches it
  ManualClock clock_;
  SharedStatePtr shared_;
  SyncWorker worker_;
};

// "Keyring": a refused token signs out, which deletes the stored token.
TEST_F(KeyringFaultInjection, TheEngineSurvivesAMisbehavingServiceAndReportsOnlyWhatWasStored) {
  connect();
  run(job::RefreshAccount{});
  ASSERT_TRUE(shared_->lock()->account.has_value());
  for (int career = 1; career <= 10; ++career) {
    summarize(career);
    ASSERT_TRUE(entry(career) && entry(career)->summary) << career;
  }

  // Each fault meets a save the service does not hold yet, so that a save wrongly marked as
  // synced would show.
  struct Fault {
    const char* what;
    json switches;
    std::optional<ApiErrorKind> sync_error;  // absent: the sync goes through after all
  };
  const std::vector<Fault> faults = {
      {"rate limited twice", {{"rate_limit", 2}, {"retry_after", "1"}}, std::nullopt},
      {"rate limited for good",
       {{"rate_limit", 4}, {"retry_after", "+3"}},
       ApiErrorKind::RateLimited},
      {"refused save", {{"unsupported", true}}, ApiErrorKind::UnsupportedSave},
      {"dropped connection", {{"drop", 1}}, ApiErrorKind::Network},
      {"truncated reply", {{"truncate", 1}}, ApiErrorKind::Network},
      {"oversized reply", {{"oversized", true}}, ApiErrorKind::Network},
      {"slow reply near the limit", {{"slow_ms", kNearTheLimitMs}}, std::nullopt},
      {"reply past the limit", {{"slow_ms", kPastTheLimitMs}}, ApiErrorKind::Network},
  };
  const char* const texts[] = {"",
                               "Too many requests, retrying in 3s",
                               "Unsupported or damaged save",
                               "Network: ",
                               "Network: ",
                               "Network: ",
                               "",
                               "Network: "};
  const auto started = clock_.monotonic();
  int career = 1;
  for (std::size_t i = 0; i < faults.size(); ++i, ++career) {
    SCOPED_TRACE(faults[i].what);
    misbehave(faults[i].switches);
    sync(career);
    if (faults[i].sync_error) {
      EXPECT_FALSE(synced(career));
      EXPECT_EQ(sync_message().find("Career" + std::to_string(career) + ": " + texts[i]), 0u)
          << sync_message();
      EXPECT_EQ(entry(career)->error.value_or("").find(texts[i]), 0u);
    } else {
      EXPECT_TRUE(synced(career)) << sync_message();
    }
    calm();
    expect_every_synced_save_stored();
  }
  // The rate-limit waits passed on the test's clock alone: each as long as announced, stretched by
  // its jitter, which this clock draws at the top of its range (× 1.5).
  EXPECT_EQ(clock_.monotonic() - started, std::chrono::milliseconds(2 * 1s + 3 * 3s) * 3 / 2);

  // The account is refused: a sign-out, and a sync refused the same way marks nothing.
  misbehave({{"unauthorized", true}});
  sync(career);
  EXPECT_FALSE(synced(career));
  EXPECT_FALSE(shared_->lock()->token.has_value());
  EXPECT_EQ(shared_->lock()->error, std::optional<std::string>(kSignedOutMessage));
  calm();

  // Signed in again; then calls redirected to another origin, whose reply would be someone
  // else's account and whose refusal of the missing token would sign the user out: they end as
  // network errors without reaching it, and the user stays signed in as before.
  shared_->lock()->token = kToken;
  connect();
  run(job::RefreshAccount{});
  ASSERT_TRUE(shared_->lock()->account.has_value());
  const json account = *shared_->lock()->account;
  misbehave({{"redirect", other_.url()}});
  run(job::RefreshAccount{});
  EXPECT_EQ(shared_->lock()->error,
            std::optional<std::string>("Network: the service redirected to another site"));
  EXPECT_EQ(shared_->lock()->account, std::optional<json>(account));
  sync(career);
  EXPECT_FALSE(synced(career));
  EXPECT_EQ(sync_message(), "Career" + std::to_string(career) +
                                ": Network: the service redirected to another site");
  EXPECT_EQ(shared_->lock()->token, std::optional<std::string>(kToken));
  EXPECT_EQ(shared_->lock()->account, std::optional<json>(account));
  calm();
  EXPECT_TRUE(other_.requests().empty()) << other_.requests().front().path;
  expect_no_token_elsewhere();
  expect_every_synced_save_stored();

  // The service disappears, first in the middle of a slow reply, then altogether.
  misbehave({{"slow_ms", kPastTheLimitMs}});
  std::thread cut([&] { sync(career); });
  const int port = service_->port();
  service_.reset();
  cut.join();
  EXPECT_FALSE(synced(career));
  sync(career);
  EXPECT_FALSE(synced(career));
  EXPECT_EQ(sync_message().find("Career" + std::to_string(career) + ": Network: "), 0u)
      << sync_message();
  run(job::RefreshAccount{});
  EXPECT_EQ(shared_->lock()->error.value_or("").find("Network: "), 0u);

  // It comes back with what it had stored; the engine carries on and syncs every save.
  start_service(port);
  ASSERT_EQ(service_->port(), port);
  run(job::RefreshAccount{});
  EXPECT_EQ(shared_->lock()->error, std::nullopt);
  for (int c = 1; c <= 10; ++c) {
    summarize(c);
    sync(c);
    EXPECT_TRUE(synced(c)) << "Career" << c << ": " << sync_message();
  }
  expect_every_synced_save_stored();
  EXPECT_EQ(stored_on_service().size(), 10u);

  // What reached the disk reads back as the engine holds it.
  const auto on_disk = decode_cache(read_file(data_dir() / "cache.json"));
  ASSERT_TRUE(on_disk.has_value()) << "cache.json does not read back";
  EXPECT_EQ(*on_disk, shared_->lock()->cache);
  expect_no_token_elsewhere();
}

}  // namespace
