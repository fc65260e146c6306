// The stand-in service with the real client: the exchanges the app relies on, end to end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <httplib.h>

#include <map>

#include "api/parse_exchange.h"
#include "devserver/save_format.h"
#include "devserver/service.h"
#include "platform/filesystem.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Returns the ApiError a result holds, or null on success; used both as a truth test and
// dereferenced for the error.
const ApiError* error_in(const auto& result) {
  return std::get_if<ApiError>(&result);
}

struct Service {
  TempDir dir;
  devserver::RunningService service;
  std::string url;

  explicit Service(devserver::Misbehaviour misbehave = {})
      : service([&] {
          devserver::Options o;
          o.data = dir / "data";
          o.log = dir / "log.txt";
          o.accounts = {{"ana", "tok-ana"}};
          o.misbehave = misbehave;
          return o;
        }()),
        url("http://127.0.0.1:" + std::to_string(service.port())) {}
};

// A save summary with a fixed creation date, build and club; save_id, in-game date and game
// seconds vary, and the last two form the checkpoint pair a career lists.
json summary_of(std::uint64_t save_id, const std::string& date, std::uint64_t seconds) {
  return {{"save_id", save_id},           {"date_created", "2025-01-01T10:00:00Z"},
          {"created_on_build", 2400},     {"ingame_date", date},
          {"game_time_seconds", seconds}, {"humans", {{{"club", "Porto Azul"}}}}};
}

// Writes a synthetic save from the case's size, summary_at and trailer numbers, runs a summary
// parse that must return the embedded summary, then counts parse requests in the log to check how
// many round trips the client needed.
TEST(DevServer, SummaryLiesInsideTheSaveAndNeedsMoreThanTheFirstTail) {
  struct Case {
    std::uint64_t size, summary_at, trailer;
    std::size_t requests;
  } cases[] = {
      {3'000'000, 1'000'000, 150'000, 3},     // longer tail, then the summary range
      {3'000'000, 2'950'000, 1'000, 1},       // the first tail holds everything
      {20'000'000, 5'000'000, 9'000'000, 3},  // the directory is too far back for a tail
      {3'000'000, 1'000'000, 1'000, 2},       // the first tail holds the directory
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto save = dir / "Career.fm";
    const json summary = summary_of(77, "2026-03-01", 3600);
    ASSERT_TRUE(
        devserver::write_save(save, {c.size, c.summary_at, c.trailer}, summary, 1'700'000'000));
    {
      devserver::Options options;
      options.accounts = {{"ana", "tok-ana"}};
      options.log = dir / "log.txt";
      devserver::RunningService service(options);
      ApiClient client("http://127.0.0.1:" + std::to_string(service.port()), "tok-ana");
      auto result = run_parse_exchange(client, save, parse_mode::Summary{});
      ASSERT_FALSE(error_in(result)) << display_text(*error_in(result));
      EXPECT_EQ(std::get<json>(result)["result"], summary);
    }  // stopped: every log line is written
    const std::string log = read_file(dir / "log.txt");
    std::size_t parse_requests = 0;
    // Searching again from one past each hit counts every occurrence of the parse path in the log.
    for (auto at = log.find("/api/v1/saves/parse"); at != std::string::npos;
         at = log.find("/api/v1/saves/parse", at + 1)) {
      ++parse_requests;
    }
    EXPECT_EQ(parse_requests, c.requests) << log;
  }
}

TEST(DevServer, FullSyncStoresCheckpointsPerAccount) {
  Service s;
  devserver::SampleOptions sample;
  sample.folder = s.dir / "saves";
  sample.careers = 2;
  sample.copies = 1;
  sample.size_mb = 2;
  // With copies = 1 each career yields two saves: 2 careers × 2 = 4.
  const auto saves = devserver::make_sample_saves(sample);
  ASSERT_EQ(saves.size(), 4u);

  ApiClient ana(s.url, "tok-ana");
  const ParseMode full = parse_mode::Full{true, false};
  auto first = run_parse_exchange(ana, saves[0], full);
  ASSERT_FALSE(error_in(first)) << display_text(*error_in(first));
  // The first full sync of saves[0] stores a checkpoint; sending the same save again reports
  // unchanged = true.
  EXPECT_EQ(std::get<json>(first)["stored"]["personal"]["unchanged"], false);
  auto again = run_parse_exchange(ana, saves[0], full);
  ASSERT_FALSE(error_in(again));
  EXPECT_EQ(std::get<json>(again)["stored"]["personal"]["unchanged"], true);

  auto listed = ana.get_json("/api/v1/saves");
  ASSERT_FALSE(error_in(listed));
  const json& careers = std::get<json>(listed);
  // One career though two full syncs ran: both sent saves[0].
  ASSERT_EQ(careers.size(), 1u);
  const json& summary = std::get<json>(first)["result"];
  EXPECT_EQ(careers[0]["save_id"], summary["save_id"]);
  EXPECT_EQ(careers[0]["checkpoints"],
            json::array({json::array({summary["ingame_date"], summary["game_time_seconds"]})}));

  // A summary stores nothing; an unknown token is refused everywhere.
  ASSERT_FALSE(error_in(run_parse_exchange(ana, saves[1], parse_mode::Summary{})));
  // Still one career after saves[1] was only summarised.
  EXPECT_EQ(std::get<json>(ana.get_json("/api/v1/saves")).size(), 1u);
  ApiClient stranger(s.url, "tok-nobody");
  // An unknown token is refused as NotSignedIn on /me and on the parse exchange.
  EXPECT_EQ(error_in(stranger.get_json("/api/v1/me"))->kind, ApiErrorKind::NotSignedIn);
  EXPECT_EQ(error_in(run_parse_exchange(stranger, saves[0], full))->kind,
            ApiErrorKind::NotSignedIn);
}

// The counts a demo reports: each save's parse requests and the bytes they carried, told apart
// by the size and time the app sends.
TEST(DevServer, CountsParseRequestsAndBytesPerSave) {
  Service s;
  devserver::SampleOptions sample;
  sample.folder = s.dir / "saves";
  sample.careers = 2;
  sample.copies = 0;
  sample.size_mb = 3;
  const auto saves = devserver::make_sample_saves(sample);
  // copies = 0 leaves one save per career: 2 in all.
  ASSERT_EQ(saves.size(), 2u);

  ApiClient ana(s.url, "tok-ana");
  ASSERT_FALSE(error_in(run_parse_exchange(ana, saves[0], parse_mode::Summary{})));
  ASSERT_FALSE(error_in(run_parse_exchange(ana, saves[0], parse_mode::Full{true, false})));
  ASSERT_FALSE(error_in(run_parse_exchange(ana, saves[1], parse_mode::Summary{})));
  // Refused without a valid token: nothing was read for anyone.
  ApiClient stranger(s.url, "tok-nobody");
  // The refused exchange adds no traffic entry: two entries remain below, one per save ana sent.
  ASSERT_TRUE(error_in(run_parse_exchange(stranger, saves[1], parse_mode::Summary{})));

  httplib::Client control("127.0.0.1", s.service.port());
  auto state = control.Get("/_control/state");
  ASSERT_TRUE(state);
  const json traffic = json::parse(state->body)["parse_traffic"];
  ASSERT_EQ(traffic.size(), 2u) << traffic;
  // Indexing by size needs the two saves to differ in size; equal sizes would merge into one entry
  // and fail the contains check.
  std::map<std::uint64_t, json> by_size;
  for (const json& t : traffic)
    by_size[t["size"].get<std::uint64_t>()] = t;

  const std::string log = read_file(s.dir / "log.txt");
  for (std::size_t i = 0; i < saves.size(); ++i) {
    const auto size = std::filesystem::file_size(saves[i]);
    ASSERT_TRUE(by_size.contains(size)) << traffic;
    const json& t = by_size[size];
    EXPECT_EQ(t["file_mtime"], platform::file_stamp(saves[i])->mtime) << t;
    // The first save went through the exchange twice (summary, then full).
    const std::uint64_t requests = t["requests"];
    // Save 0 went through two exchanges, so at least 2 requests; save 1 at least 1.
    EXPECT_GE(requests, i == 0 ? 2u : 1u) << t;
    const std::uint64_t received = t["received"];
    // Each request carried at least 65,536 bytes, yet received × 4 < size: under a quarter of the
    // file was sent.
    EXPECT_GE(received, requests * 65'536) << t;
    EXPECT_LT(received * 4, size) << t;
  }
}

// Device sign-in: start returns a device code and a user code; polling answers 202 until the form
// approves the user code for "bo", then 200 with a token, then 404 because the code is spent.
TEST(DevServer, DeviceSignInIsApprovedThroughTheAllowForm) {
  Service s;
  ApiClient client(s.url);
  auto started = client.post_json("/api/v1/device/start", json{{"device_name", "Test PC"}});
  ASSERT_FALSE(error_in(started));
  const json start = std::get<JsonReply>(started).body;
  const std::string device_code = start["device_code"];
  const std::string user_code = start["user_code"];
  EXPECT_EQ(start["verification_uri_complete"], s.url + "/device?code=" + user_code);

  const json poll = {{"device_code", device_code}};
  // 202: not approved yet.
  EXPECT_EQ(std::get<JsonReply>(client.post_json("/api/v1/device/poll", poll)).status, 202);

  httplib::Client browser("127.0.0.1", s.service.port());
  auto page = browser.Get(("/device?code=" + user_code).c_str());
  ASSERT_TRUE(page);
  EXPECT_THAT(page->body, ::testing::HasSubstr(">Allow</button>"));
  auto allowed = browser.Post("/device/allow", "user_code=" + user_code + "&username=bo",
                              "application/x-www-form-urlencoded");
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->status, 200);

  auto done = std::get<JsonReply>(client.post_json("/api/v1/device/poll", poll));
  ASSERT_EQ(done.status, 200);
  const std::string token = done.body["token"];
  // Polling after the token was handed out answers 404.
  EXPECT_EQ(std::get<JsonReply>(client.post_json("/api/v1/device/poll", poll)).status, 404);

  ApiClient bo(s.url, token);
  auto me = bo.get_json("/api/v1/me");
  ASSERT_FALSE(error_in(me));
  EXPECT_EQ(std::get<json>(me)["username"], "bo");
  EXPECT_EQ(std::get<json>(me)["profile_url"], s.url + "/u/bo");
  EXPECT_EQ(std::get<json>(me)["email_verified"], true);
}

TEST(DevServer, MisbehaviourSwitches) {
  TempDir saves;
  const auto save = saves / "s.fm";
  ASSERT_TRUE(devserver::write_save(save, {2'000'000, 500'000, 100'000}, summary_of(1, "d", 1), 1));
  struct Case {
    devserver::Misbehaviour misbehave;
    ApiError expected;
  } cases[] = {
      {{.rate_limit = 1, .retry_after = "+7"}, with_http_status(ApiError::rate_limited(7), 429)},
      {{.rate_limit = 1, .retry_after = std::nullopt},
       with_http_status(ApiError::rate_limited(30), 429)},
      {{.unauthorized = true}, with_http_status(ApiError::not_signed_in(), 401)},
      {{.email_unverified = true}, with_http_status(ApiError::email_not_verified(), 403)},
      {{.unsupported = true}, with_http_status(ApiError::unsupported_save(), 422)},
  };
  // Each case starts its own service with one switch on. A retry_after of "+7" gives
  // rate_limited(7); without one the client falls back to 30 seconds; every error also carries its
  // HTTP status.
  for (const Case& c : cases) {
    Service s(c.misbehave);
    ApiClient client(s.url, "tok-ana");
    auto result = run_parse_exchange(client, save, parse_mode::Summary{});
    ASSERT_TRUE(error_in(result));
    EXPECT_EQ(*error_in(result), c.expected);
  }
  // An oversized reply to /me fails as a Network error.
  Service big({.oversized = true});
  ApiClient client(big.url, "tok-ana");
  EXPECT_EQ(error_in(client.get_json("/api/v1/me"))->kind, ApiErrorKind::Network);
}

TEST(DevServer, DamagedSavesAreUnsupported) {
  Service s;
  TempDir dir;
  // 200,000 bytes of 'j' are no save; the service's 422 maps to unsupported_save.
  const std::string junk(200'000, 'j');
  write_file(dir / "junk.fm", junk);
  ApiClient client(s.url, "tok-ana");
  EXPECT_EQ(*error_in(run_parse_exchange(client, dir / "junk.fm", parse_mode::Summary{})),
            with_http_status(ApiError::unsupported_save(), 422));
}

}  // namespace

namespace {

TEST(DevServer, SwitchesChangeAtRunTimeAndSlowRepliesHitTheTimeLimit) {
  TempDir saves;
  const auto save = saves / "s.fm";
  ASSERT_TRUE(devserver::write_save(save, {2'000'000, 500'000, 100'000}, summary_of(1, "d", 1), 1));
  Service s;
  ApiClient client(s.url, "tok-ana");
  ASSERT_FALSE(error_in(run_parse_exchange(client, save, parse_mode::Summary{})));
  // The switches change on the running service: rate_limit 1 refuses only the next parse, with
  // Retry-After 4, and the parse after it passes.
  auto set = client.post_json("/_control/misbehave", json{{"rate_limit", 1}, {"retry_after", "4"}});
  ASSERT_EQ(std::get<JsonReply>(set).status, 200);
  EXPECT_EQ(*error_in(run_parse_exchange(client, save, parse_mode::Summary{})),
            with_http_status(ApiError::rate_limited(4), 429));
  EXPECT_FALSE(error_in(run_parse_exchange(client, save, parse_mode::Summary{})));

  client.post_json("/_control/misbehave", json{{"slow_ms", 400}});
  // A 100 ms limit against replies delayed 400 ms ends in a Network error.
  ApiClient impatient(s.url, "tok-ana", HttpSettings{std::chrono::milliseconds(100), nullptr});
  EXPECT_EQ(error_in(impatient.get_json("/api/v1/me"))->kind, ApiErrorKind::Network);
}

TEST(DevServer, AnnouncesAndServesTheInstaller) {
  TempDir dir;
  const std::string installer(300'000, 'I');
  // The installer lies under data/installers with the announced version in its name;
  // /api/v1/app/latest announces its download URL and SHA-256 digest.
  write_file(dir / "data" / "installers" / "Kestrow-Setup-0.2.0.exe", installer);
  devserver::Options options;
  options.data = dir / "data";
  options.latest_version = "0.2.0";
  devserver::RunningService service(options);
  const std::string url = "http://127.0.0.1:" + std::to_string(service.port());
  ApiClient client(url);
  auto latest = client.get_json("/api/v1/app/latest");
  ASSERT_FALSE(error_in(latest));
  const json& announced = std::get<json>(latest);
  EXPECT_EQ(announced["version"], "0.2.0");
  EXPECT_EQ(announced["page"], url + "/download");
  EXPECT_EQ(announced["windows"]["url"], url + "/downloads/Kestrow-Setup-0.2.0.exe");
  // The digest of 300,000 bytes of 'I', as `sha256sum` prints it.
  EXPECT_EQ(announced["windows"]["sha256"],
            "42cda8ac7c21a5c017f60cd68953e7958e7425c917da470a7336aab21814565f");
  // The size cap, 64 × 1024 × 1024 = 67,108,864 bytes, lies far above the 300,000-byte installer.
  auto got = client.download(announced["windows"]["url"], 64 * 1024 * 1024);
  ASSERT_TRUE(std::holds_alternative<std::string>(got));
  EXPECT_EQ(std::get<std::string>(got), installer);
  // A download name containing an encoded "../" is answered HTTP 404, shown as "Server: HTTP 404".
  EXPECT_EQ(display_text(*error_in(client.download(url + "/downloads/..%2Fstate.json", 1000))),
            "Server: HTTP 404");
}

}  // namespace

namespace {

TEST(DevServer, AStartOnADataFolderWithAccountsKeepsThemAndTheirCheckpoints) {
  TempDir dir;
  const auto save = dir / "s.fm";
  ASSERT_TRUE(devserver::write_save(save, {2'000'000, 500'000, 100'000},
                                    summary_of(5, "2026-02-01", 60), 1));
  devserver::Options options;
  options.data = dir / "data";
  options.accounts = {{"ana", "tok-ana"}};
  {
    // The block stops the first service before the second starts on the same data folder.
    devserver::RunningService first(options);
    ApiClient client("http://127.0.0.1:" + std::to_string(first.port()), "tok-ana");
    ASSERT_FALSE(error_in(run_parse_exchange(client, save, parse_mode::Full{true, false})));
  }
  options.accounts.clear();  // the token must come from the data folder this time
  devserver::RunningService again(options);
  ApiClient client("http://127.0.0.1:" + std::to_string(again.port()), "tok-ana");
  auto saves = client.get_json("/api/v1/saves");
  ASSERT_FALSE(error_in(saves));
  // The checkpoint written by the first run, from summary_of(5, "2026-02-01", 60), is still
  // listed.
  EXPECT_EQ(std::get<json>(saves)[0]["checkpoints"], json::parse(R"([["2026-02-01", 60]])"));
}

// Each case turns on switches, then calls /me twice: the first call always fails as Network; the
// second succeeds only for drop 1 and truncate 1, which spend themselves on one reply, while
// oversized and redirect stay on.
TEST(DevServer, RepliesCutShortOrSentElsewhereFailAsTheSwitchesSay) {
  struct Case {
    json switches;
    bool once;  // only the next reply misbehaves
  } cases[] = {
      {{{"drop", 1}}, true},
      {{{"truncate", 1}}, true},
      {{{"oversized", true}}, false},
      // Nothing listens on the origin the calls are sent to.
      {{{"redirect", "http://127.0.0.1:1"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches.dump());
    Service s;
    ApiClient client(s.url, "tok-ana");
    ASSERT_EQ(std::get<JsonReply>(client.post_json("/_control/misbehave", c.switches)).status, 200);
    EXPECT_EQ(error_in(client.get_json("/api/v1/me"))->kind, ApiErrorKind::Network);
    // Null error on the second call exactly when the switch was used up.
    EXPECT_EQ(error_in(client.get_json("/api/v1/me")) == nullptr, c.once);
  }
}

}  // namespace
