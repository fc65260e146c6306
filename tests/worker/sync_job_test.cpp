/*
 * Tests the background sync job against a fake HTTP service. Each test builds a Fixture that is
 * signed in with one save on disk, registers handlers on its server for the parse, account and
 * save-list endpoints, and hands the job one message. It then checks the shared state, cache.json
 * and the recorded requests. Table-driven suites cover how sync replies, busy answers with
 * Retry-After and account refreshes are stored. Later suites run scan passes and the sync job
 * together on a hand-moved clock to check the retry waits for summaries and auto-syncs and the
 * events that end them early.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>

#include "api/token_store.h"
#include "app/app.h"
#include "app/request_sync.h"
#include "config/cache.h"
#include "config/data_dir.h"
#include "config/service_sign_out.h"
#include "state/careers.h"
#include "support/recording_ui.h"
#include "support/scan_sync_loop.h"
#include "support/table_case.h"
#include "worker/scan_job.h"
#include "worker/sync_job.h"

namespace {

using table_case::PrintTo;

using nlohmann::json;
using namespace std::chrono_literals;

// The modification time the loop fixture gives its save; a stored synced_mtime or mtime equal to
// it means the version read before the exchange was recorded.
constexpr std::uint64_t kFileTime = ScanSyncLoop::kFileTime;

// Used both as the parse reply's result and as a summary already held in the cache, so tests can
// tell a stored reply from a summary left untouched.
const json kSummary = json::parse(R"({"save_id": 7, "date_created": "2024-08-01",
  "created_on_build": 3, "ingame_date": "2030-01-01", "game_time_seconds": 3600,
  "humans": [{"club": "Club"}]})");

// A signed-in state with one save on disk and a server that answers the parse exchange.
struct Fixture : ScanSyncLoop {
  // Puts a token and an account into the shared state, then configures the client with the fixture
  // server's address and the same token, so every job starts out signed in.
  Fixture() {
    {
      // The inner block releases the state lock before the Configure job is handled.
      auto state = shared.lock();
      state->token = "secret-token";
      state->account = json{{"username", "ana"}};
    }
    handle(job::Configure{server.url(), "secret-token"});
  }

  // The handler captures by value, so status, body and header stay valid after this call returns;
  // an empty retry_after sends no Retry-After header.
  void parse_replies(int status, json body, std::string retry_after = "") {
    server.on("POST", "/api/v1/saves/parse", [=](const RecordedRequest&, httplib::Response& res) {
      res.status = status;
      if (!retry_after.empty()) res.set_header("Retry-After", retry_after);
      res.set_content(body.dump(), "application/json");
    });
  }

  // The cache is persisted as cache.json in the data folder; its absence shows that a job did not
  // write the cache.
  bool cache_file_exists() const { return std::filesystem::exists(data_dir() / "cache.json"); }
};

// One row of the sync-outcome table: the reply the service gives, whether a cache entry exists
// before the job, and the expected state afterwards.
struct SyncCase {
  const char* name;
  int status;
  json reply;
  bool existing_entry;
  // What the state holds afterwards.
  std::string message;
  std::optional<std::string> entry_error;  // of the cache entry, if there is one
  bool entry_exists;
  bool synced;         // synced_mtime set to the file's time
  bool cache_written;  // cache.json written
  bool checkpoint_added;
};

class SyncOutcome : public ::testing::TestWithParam<SyncCase> {};

// Runs one Sync job with the store choices true and false against a canned parse reply, then
// checks the message, the cache entry, the cache file, the checkpoints and the fields of the
// request sent.
TEST_P(SyncOutcome, IsStoredAsItShouldBe) {
  const SyncCase& c = GetParam();
  Fixture f;
  if (c.existing_entry) {
    auto state = f.shared.lock();
    // entry_as_read gives the entry for the save's current size and time, so the summary and older
    // error set here belong to the version that is synced.
    FileEntry& e = f.entry_as_read(*state);
    e.summary = kSummary;
    e.error = "an older failure";
  }
  f.shared.lock()->sync_pending.insert(f.save);
  f.parse_replies(c.status, c.reply);

  f.handle(job::Sync{f.save, true, false});

  auto state = f.shared.lock();
  EXPECT_EQ(state->sync_message, c.message);
  // Every outcome in the table, failures included, removes the save from sync_pending.
  EXPECT_FALSE(state->sync_pending.contains(f.save));
  const FileEntry* entry = state->cache.find(cache_key(f.save));
  // The entry's existence is asserted before it is dereferenced, because a rejected sync of an
  // unknown save must not create one.
  ASSERT_EQ(entry != nullptr, c.entry_exists);
  if (entry) {
    EXPECT_EQ(entry->error, c.entry_error);
    EXPECT_EQ(entry->synced_mtime,
              c.synced ? std::optional<std::uint64_t>(kFileTime) : std::nullopt);
    if (!c.existing_entry) {
      // An entry made by a sync knows no version yet, so the next scan asks for its summary.
      EXPECT_EQ(entry->size, 0u);
      EXPECT_EQ(entry->mtime, 0u);
    }
  }
  EXPECT_EQ(f.cache_file_exists(), c.cache_written);
  if (c.cache_written) {
    // What was written must load back equal to the in-memory cache, so nothing is lost in the
    // round trip.
    EXPECT_EQ(Cache::load(), state->cache);
  }
  EXPECT_EQ(state->checkpoints.size(), c.checkpoint_added ? 1u : 0u);
  // No row of this table signs the user out; only the sign-out tests clear the account.
  EXPECT_TRUE(state->account);
  // The store choices travel with the request.
  const auto requests = f.server.requests();
  ASSERT_FALSE(requests.empty());
  // The third part names the kind of parse ("full" for a sync, "summary" for a summary). The next
  // two carry the Sync job's true and false as "1" and "0".
  EXPECT_EQ(requests[0].parts[2].content, "full");
  EXPECT_EQ(requests[0].parts[3].content, "1");
  EXPECT_EQ(requests[0].parts[4].content, "0");
}

// Builds a success reply. Passing nullopt for unchanged leaves out the stored object entirely, and
// with_result=false leaves out the summary, so the table can test each missing piece.
json ok_reply(std::optional<json> unchanged, bool with_result = true) {
  json reply = {{"status", "ok"}};
  if (with_result) reply["result"] = kSummary;
  if (unchanged) reply["stored"] = {{"personal", {{"unchanged", *unchanged}}}};
  return reply;
}

// Only a JSON boolean true for stored.personal.unchanged gives "already up to date". False, a
// missing key and the string "true" all give "Last synced". Without a result, no checkpoint is
// added, but the entry is still made and marked synced. A 422 or 500 reply sets the entry's error
// without writing cache.json; a 422 for a save without an entry makes none.
INSTANTIATE_TEST_SUITE_P(
    Table, SyncOutcome,
    ::testing::Values(SyncCase{"unchanged_true", 200, ok_reply(true), true,
                               "Career: already up to date", std::nullopt, true, true, true, true},
                      SyncCase{"unchanged_false", 200, ok_reply(false), true, "Last synced: Career",
                               std::nullopt, true, true, true, true},
                      SyncCase{"unchanged_missing", 200, ok_reply(std::nullopt), true,
                               "Last synced: Career", std::nullopt, true, true, true, true},
                      SyncCase{"unchanged_not_boolean", 200, ok_reply(json("true")), true,
                               "Last synced: Career", std::nullopt, true, true, true, true},
                      SyncCase{"no_cache_entry", 200, ok_reply(false, false), false,
                               "Last synced: Career", std::nullopt, true, true, true, false},
                      SyncCase{"unsupported_save", 422, json{{"error", "bad save"}}, true,
                               "Career: Unsupported or damaged save", "Unsupported or damaged save",
                               true, false, false, false},
                      SyncCase{"unsupported_without_entry", 422, json(nullptr), false,
                               "Career: Unsupported or damaged save", std::nullopt, false, false,
                               false, false},
                      SyncCase{"server_error", 500, json{{"error", "boom"}}, true,
                               "Career: Server: HTTP 500 boom", "Server: HTTP 500 boom", true,
                               false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A 401 on a sync signs the user out. The token leaves the state and the keyring, the account and
// the in-memory cache are cleared, and the previous sync message is kept rather than replaced by
// the failure.
TEST(KeyringSignOut, NotSignedInDuringASyncSignsOut) {
  Fixture f;
  // The token is placed in the keyring first, so the later load_token check shows that sign-out
  // removed it.
  ASSERT_EQ(store_token("secret-token"), std::nullopt);
  f.shared.lock()->sync_message = "before";
  f.shared.lock()->sync_pending.insert(f.save);
  f.parse_replies(401, json{{"error", "expired"}});
  f.handle(job::Sync{f.save, true, true});

  auto state = f.shared.lock();
  EXPECT_EQ(state->token, std::nullopt);
  EXPECT_EQ(state->account, std::nullopt);
  EXPECT_EQ(state->error, "You were signed out. Sign in again.");
  EXPECT_EQ(state->sync_message, "before");
  EXPECT_FALSE(state->sync_pending.contains(f.save));
  EXPECT_TRUE(state->cache.files.empty());
  EXPECT_FALSE(f.cache_file_exists());
  EXPECT_EQ(load_token(), std::nullopt);
  // Remembered in the data folder, so that a restart still asks the player to sign in again.
  EXPECT_TRUE(load_service_sign_out());
}

// The service's own clock in the busy answers below, and a date that many seconds after it.
constexpr const char* kServiceDate = "Tue, 15 Dec 2026 10:00:00 GMT";
// Formats a time on the same day as kServiceDate, counting from its hour. For 60 seconds, minutes
// is 1 and the text reads 10:01:00; for 3600, minutes is 60 and it reads 11:00:00. The day never
// rolls over, so only offsets that stay within that day give a valid date.
std::string service_date_plus(int seconds) {
  const int minutes = seconds / 60;
  char text[64];
  std::snprintf(text, sizeof text, "Tue, 15 Dec 2026 %02d:%02d:%02d GMT", 10 + minutes / 60,
                minutes % 60, seconds % 60);
  return text;
}

// A busy or rate-limited answer, then success. A short Retry-After is waited for inside the
// exchange (half as long again at the fake clock's highest draw, at least a second); a longer one
// ends the job and the save waits in its backoff: max(the backoff, the Retry-After (at most
// 30 min) × 1.5 at the highest draw).
struct BusyCase {
  // One row of the busy-service table: the first answer's status and Retry-After, the expected
  // sleeps during the exchange, the expected message, and the expected backoff if the job gave up.
  const char* name;
  int status;
  std::string retry_after;  // as sent; empty: no header
  std::vector<std::chrono::milliseconds> waits_in_place;
  std::string message;
  std::optional<std::chrono::milliseconds> backoff;  // the save's wait afterwards
};

class BusyService : public ::testing::TestWithParam<BusyCase> {};

// The first parse request gets the busy status with the service's Date header and the optional
// Retry-After; every later one succeeds. f.waits records each sleep the job asked the fake clock
// for.
TEST_P(BusyService, IsWaitedForInPlaceOrInTheBackoff) {
  const BusyCase& c = GetParam();
  Fixture f;
  int calls = 0;
  f.server.on("POST", "/api/v1/saves/parse", [&](const RecordedRequest&, httplib::Response& res) {
    if (++calls == 1) {
      res.status = c.status;
      res.set_header("Date", kServiceDate);
      if (!c.retry_after.empty()) res.set_header("Retry-After", c.retry_after);
      return;
    }
    res.set_content(ok_reply(false).dump(), "application/json");
  });
  f.shared.lock()->sync_pending.insert(f.save);
  f.handle(job::Sync{f.save, true, false});
  EXPECT_EQ(f.waits, c.waits_in_place);
  auto state = f.shared.lock();
  EXPECT_EQ(state->sync_message, c.message);
  if (c.backoff) {
    ASSERT_TRUE(state->sync_retry.contains(f.save));
    // The backoff is measured from the clock's time after the job, so a job that gives up must not
    // have slept.
    EXPECT_EQ(state->sync_retry.at(f.save).backoff.next_due, f.clock.monotonic() + *c.backoff);
  } else {
    EXPECT_FALSE(state->sync_retry.contains(f.save));
  }
}

INSTANTIATE_TEST_SUITE_P(
    SyncJob, BusyService,
    ::testing::Values(
        BusyCase{"rate_limited_zero_seconds", 429, "0", {1s}, "Last synced: Career", {}},
        BusyCase{"rate_limited_without_header", 429, "", {45s}, "Last synced: Career", {}},
        BusyCase{"rate_limited_60_seconds", 429, "60", {90s}, "Last synced: Career", {}},
        BusyCase{"rate_limited_until_a_date",
                 429,
                 service_date_plus(60),
                 {90s},
                 "Last synced: Career",
                 {}},
        BusyCase{"unavailable_120_seconds", 503, "120", {180s}, "Last synced: Career", {}},
        BusyCase{"unavailable_without_header", 503, "", {}, "Career: Server: HTTP 503 ", 30s},
        BusyCase{"rate_limited_121_seconds",
                 429,
                 "121",
                 {},
                 "Career: Too many requests, retrying in 121s",
                 181500ms},
        BusyCase{"rate_limited_500_seconds",
                 429,
                 "500",
                 {},
                 "Career: Too many requests, retrying in 500s",
                 750s},
        BusyCase{"unavailable_until_a_date_an_hour_away",
                 503,
                 service_date_plus(3600),
                 {},
                 "Career: Server: HTTP 503 ",
                 2700s},
        BusyCase{"unavailable_until_a_date_past",
                 503,
                 "Mon, 14 Dec 2026 10:00:00 GMT",
                 {1s},
                 "Last synced: Career",
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A Summarize job stores the parsed result under the size and time of the file as read, clears an
// older error, persists the cache and sends one request of kind "summary".
TEST(SyncJob, SummarizeStoresTheSummaryForTheVersionRead) {
  Fixture f;
  f.shared.lock()->summarize_pending.insert(f.save);
  {
    auto state = f.shared.lock();
    // cache.entry is used here to get or create the entry by key, unlike cache.find, which only
    // looks one up.
    state->cache.entry(cache_key(f.save)).error = "an older failure";
  }
  f.parse_replies(200, json{{"status", "ok"}, {"result", kSummary}});
  f.handle(job::Summarize{f.save});

  auto state = f.shared.lock();
  EXPECT_FALSE(state->summarize_pending.contains(f.save));
  const FileEntry* entry = state->cache.find(cache_key(f.save));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->size, 5000u);
  EXPECT_EQ(entry->mtime, kFileTime);
  EXPECT_EQ(entry->summary, kSummary);
  EXPECT_EQ(entry->error, std::nullopt);
  EXPECT_EQ(Cache::load(), state->cache);
  const auto requests = f.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].parts[2].content, "summary");
}

// A success reply without a result still records a summary, as JSON null, so the version counts as
// summarized.
TEST(SyncJob, SummarizeWithoutAResultStoresNull) {
  Fixture f;
  f.parse_replies(200, json{{"status", "ok"}});
  f.handle(job::Summarize{f.save});
  auto state = f.shared.lock();
  const FileEntry* entry = state->cache.find(cache_key(f.save));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->summary, json(nullptr));
}

// A 401 on a summary records the error text against the version read, keeps the earlier summary
// and, unlike a sync, leaves the token in place.
TEST(SyncJob, SummarizeFailingWithNotSignedInIsRecordedForThatVersion) {
  Fixture f;
  {
    auto state = f.shared.lock();
    state->cache.entry(cache_key(f.save)).summary = kSummary;
  }
  f.parse_replies(401, json(nullptr));
  f.handle(job::Summarize{f.save});
  auto state = f.shared.lock();
  const FileEntry* entry = state->cache.find(cache_key(f.save));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->error, "Not signed in any more. Sign in again");
  EXPECT_EQ(entry->size, 5000u);
  EXPECT_EQ(entry->mtime, kFileTime);
  EXPECT_EQ(entry->summary, kSummary);  // the previous summary stays
  EXPECT_TRUE(state->token);            // a summary failure does not sign out
  EXPECT_EQ(Cache::load(), state->cache);
}

// For a path that does not exist, the entry gets an error starting with "File: " and size 0, and
// no request reaches the service.
TEST(SyncJob, SummarizeOfAMissingFileRecordsAFileError) {
  Fixture f;
  const auto missing = f.home.home() / "games" / "Gone.fm";
  f.handle(job::Summarize{missing});
  auto state = f.shared.lock();
  const FileEntry* entry = state->cache.find(cache_key(missing));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->size, 0u);
  ASSERT_TRUE(entry->error);
  EXPECT_EQ(entry->error->rfind("File: ", 0), 0u) << *entry->error;
  EXPECT_TRUE(f.server.requests().empty());
}

// One row of the account-refresh table: the replies for the account and the save list, and the
// expected account, the start of the error text, and the checkpoints.
struct RefreshCase {
  const char* name;
  int me_status;
  std::string me_body;
  int saves_status;
  std::string saves_body;
  bool account_present;
  std::optional<std::string> error_start;  // the start of `error` afterwards; absent: no error
  std::vector<Checkpoint> checkpoints;
};

class RefreshAccount : public ::testing::TestWithParam<RefreshCase> {};

// The account is cleared and an old error set before the refresh, so rows expecting no error show
// that a successful refresh clears it.
TEST_P(RefreshAccount, StoresTheAccountAndCheckpoints) {
  const RefreshCase& c = GetParam();
  Fixture f;
  {
    auto state = f.shared.lock();
    state->account.reset();
    state->error = "old message";
  }
  f.server.on("GET", "/api/v1/me", [&](const RecordedRequest&, httplib::Response& res) {
    res.status = c.me_status;
    res.set_content(c.me_body, "application/json");
  });
  f.server.on("GET", "/api/v1/saves", [&](const RecordedRequest&, httplib::Response& res) {
    res.status = c.saves_status;
    res.set_content(c.saves_body, "application/json");
  });
  f.handle(job::RefreshAccount{});

  auto state = f.shared.lock();
  EXPECT_EQ(state->account.has_value(), c.account_present);
  if (c.account_present) {
    EXPECT_EQ((*state->account)["username"], "ana");
  }
  ASSERT_EQ(state->error.has_value(), c.error_start.has_value());
  if (c.error_start) {
    // rfind(prefix, 0) returning 0 means the error starts with the expected text; a failed /me
    // status must match the whole text exactly.
    EXPECT_EQ(state->error->rfind(*c.error_start, 0), 0u) << *state->error;
    if (c.me_status != 200) {
      EXPECT_EQ(state->error, c.error_start) << "a status gives its text whole";
    }
  }
  EXPECT_EQ(state->checkpoints, (CheckpointSet(c.checkpoints.begin(), c.checkpoints.end())));
  for (const auto& request : f.server.requests()) {
    // Each request to the service carries the configured token as a bearer Authorization header.
    EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
  }
}

// The first save has a repeated checkpoint, which the set keeps once, and a checkpoint without
// seconds. The second has no checkpoints. The third has an id and checkpoint values of the wrong
// JSON types.
const std::string kSaves = R"([
  {"save_id": 7, "date_created": "2024-08-01", "created_on_build": 3,
   "checkpoints": [["2030-01-01", 3600], ["2030-06-01"], ["2030-01-01", 3600]]},
  {"save_id": 8, "date_created": "2024-09-01", "created_on_build": 3},
  {"save_id": "9", "checkpoints": [[5, 2.5]]}
])";

// From kSaves the first row expects three checkpoints. The repeat collapses, a missing seconds
// value becomes 0, and the wrongly typed save yields one all-zero, empty Checkpoint. A failing or
// non-array save list keeps the account and leaves no error or checkpoints. A failing or non-JSON
// /me leaves no account and reports a "Server: " error.
INSTANTIATE_TEST_SUITE_P(
    Table, RefreshAccount,
    ::testing::Values(
        RefreshCase{"signed_in_with_checkpoints",
                    200,
                    R"({"username": "ana"})",
                    200,
                    kSaves,
                    true,
                    std::nullopt,
                    {Checkpoint{7, "2024-08-01", 3, "2030-01-01", 3600},
                     Checkpoint{7, "2024-08-01", 3, "2030-06-01", 0}, Checkpoint{0, "", 0, "", 0}}},
        RefreshCase{
            "saves_failing", 200, R"({"username": "ana"})", 500, "oops", true, std::nullopt, {}},
        RefreshCase{"saves_not_an_array",
                    200,
                    R"({"username": "ana"})",
                    200,
                    R"({"a": 1})",
                    true,
                    std::nullopt,
                    {}},
        RefreshCase{"me_failing", 500, "", 200, kSaves, false, "Server: HTTP 500", {}},
        RefreshCase{"me_not_json", 200, "plain text", 200, kSaves, false, "Server: ", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A 502 from /me keeps the older account and the token, sets the error, and sends no request for
// the save list.
TEST(SyncJob, AnAccountFailureOtherThanARejectedTokenKeepsTheAccountAndSkipsTheList) {
  Fixture f;
  f.shared.lock()->account = json{{"username", "old"}};
  f.server.on("GET", "/api/v1/me",
              [](const RecordedRequest&, httplib::Response& res) { res.status = 502; });
  f.server.on("GET", "/api/v1/saves", [](const RecordedRequest&, httplib::Response& res) {
    res.set_content("[]", "application/json");
  });
  f.handle(job::RefreshAccount{});
  auto state = f.shared.lock();
  EXPECT_EQ(state->account, (json{{"username", "old"}}));
  EXPECT_EQ(state->error, "Server: HTTP 502");
  EXPECT_TRUE(state->token);
  const auto requests = f.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/v1/me");
}

// The handler rewrites the save with a new size and a later time during the exchange. The entry
// must still record the time read before the request, and the sync must not replace the summary
// with the reply's differing result.
TEST(SyncJob, ASyncRecordsTheTimeReadBeforeTheExchangeAndLeavesTheSummaryAlone) {
  Fixture f;
  {
    auto state = f.shared.lock();
    f.entry_as_read(*state).summary = kSummary;
  }
  json other = kSummary;
  other["ingame_date"] = "2031-05-05";
  // The game writes the save again while the service is reading it.
  f.server.on("POST", "/api/v1/saves/parse", [&](const RecordedRequest&, httplib::Response& res) {
    write_file(f.save, std::string(7000, 'n'), kFileTime + 100);
    res.set_content(json{{"status", "ok"}, {"result", other}}.dump(), "application/json");
  });
  f.handle(job::Sync{f.save, true, false});
  auto state = f.shared.lock();
  const FileEntry* entry = state->cache.find(cache_key(f.save));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->synced_mtime, kFileTime);
  EXPECT_EQ(entry->summary, kSummary);
  EXPECT_EQ(entry->size, 5000u);
  EXPECT_EQ(entry->mtime, kFileTime);
  EXPECT_EQ(Cache::load(), state->cache);
}

// A 403 on the account refresh signs out just as a 401 on a sync does, clearing the keyring token
// as well.
TEST(KeyringSignOut, RefreshWithARejectedTokenSignsOut) {
  Fixture f;
  ASSERT_EQ(store_token("secret-token"), std::nullopt);
  f.server.on("GET", "/api/v1/me",
              [](const RecordedRequest&, httplib::Response& res) { res.status = 403; });
  f.handle(job::RefreshAccount{});
  auto state = f.shared.lock();
  EXPECT_EQ(state->token, std::nullopt);
  EXPECT_EQ(state->account, std::nullopt);
  EXPECT_EQ(state->error, "You were signed out. Sign in again.");
  EXPECT_EQ(load_token(), std::nullopt);
}

// Configure only swaps the client. The new server sees no request until RefreshAccount runs, the
// trailing slashes added to its address do not reach the request path, and with no token no
// Authorization header is sent.
TEST(SyncJob, ConfigureReplacesTheClientWithoutARequest) {
  Fixture f;
  TestServer other;
  f.handle(job::Configure{other.url() + "//", std::nullopt});
  EXPECT_TRUE(other.requests().empty());
  other.on("GET", "/api/v1/me", [](const RecordedRequest&, httplib::Response& res) {
    res.set_content(R"({"username": "ana"})", "application/json");
  });
  f.handle(job::RefreshAccount{});
  const auto requests = other.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].path, "/api/v1/me");
  EXPECT_FALSE(requests[0].has_header("Authorization"));
  EXPECT_TRUE(f.server.requests().empty());
}

// Runs the job on its own thread with a fresh shared state and a recording UI. The three queued
// jobs are handled in order, and each one asks for one repaint.
TEST(SyncJob, ThreadWorksThroughTheQueueAndEndsWhenItCloses) {
  Fixture f;
  f.parse_replies(200, ok_reply(false));
  auto ui = std::make_shared<RecordingUi>();
  auto [sender, receiver] = make_queue<Job>();
  auto shared = std::make_shared<SharedState>(AppState{});
  shared->lock()->account = json::object();
  std::thread thread =
      start_sync_job(SyncJob{shared, std::move(receiver), ui, f.clock.source(), nullptr});
  sender.send(job::Configure{f.server.url(), "t"});
  sender.send(job::Summarize{f.save});
  sender.send(job::Sync{f.save, true, false});
  { auto gone = std::move(sender); }
  thread.join();
  EXPECT_EQ(ui->repaints(), 3);
  auto state = shared->lock();
  EXPECT_EQ(state->sync_message, "Last synced: Career");
  const FileEntry* entry = state->cache.find(cache_key(f.save));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->summary, kSummary);
  EXPECT_EQ(entry->synced_mtime, kFileTime);
}

}  // namespace

namespace {

// A job that meets an exception (here a rate-limit wait that cannot be carried out) leaves no
// save marked as in progress, and says so where the user looks.
TEST(SyncJob, AJobEndedByAnExceptionClearsItsPendingMarkAndRecordsTheFailure) {
  // A Retry-After of 5 is short enough to be waited in place, so both the Summarize and the Sync
  // job reach the sleep below.
  Fixture f;
  f.parse_replies(429, json(nullptr), "5");
  auto [sender, receiver] = make_queue<Job>();
  auto shared = std::make_shared<SharedState>(AppState{});
  {
    auto state = shared->lock();
    state->account = json::object();
    state->summarize_pending.insert(f.save);
    state->sync_pending.insert(f.save);
  }
  TimeSource time = f.clock.source();
  // The sleep throws, so each job ends by exception in the middle of its exchange.
  time.sleep = [](std::chrono::milliseconds) { throw std::bad_alloc(); };
  // A null UI is passed, so the job runs without repaint requests.
  std::thread thread = start_sync_job(SyncJob{shared, std::move(receiver), nullptr, time, nullptr});
  sender.send(job::Configure{f.server.url(), "t"});
  sender.send(job::Summarize{f.save});
  sender.send(job::Sync{f.save, true, false});
  { auto gone = std::move(sender); }
  thread.join();

  auto state = shared->lock();
  EXPECT_TRUE(state->summarize_pending.empty());
  EXPECT_TRUE(state->sync_pending.empty());
  const FileEntry* entry = state->cache.find(cache_key(f.save));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->error, kJobFailedText);
  EXPECT_EQ(entry->size, 5000u);
  EXPECT_EQ(entry->mtime, kFileTime);
  EXPECT_EQ(state->sync_message, std::string("Career: ") + kJobFailedText);
  // Not a fault of the file: asked again after the first wait.
  ASSERT_TRUE(state->summary_retry.contains(f.save));
  // The failure gets the first summary wait of 30 s rather than being treated as a fault of the
  // file.
  EXPECT_EQ(state->summary_retry.at(f.save).backoff.next_due, f.clock.monotonic() + 30s);
}

// The scan and the sync job together over one save whose summary fails: the scan asks, the sync
// job answers, with the clock moved by hand between passes.
struct RetryLoop : Fixture {
  int parse_status = 503;

  // Pointing games_dir at the save's folder lets each scan pass find the save. The parse handler
  // answers with parse_status, which tests change between passes; only 200 carries a summary.
  RetryLoop() {
    shared.lock()->config.games_dir = save.parent_path();
    server.on(
        "POST", "/api/v1/saves/parse", [this](const RecordedRequest&, httplib::Response& res) {
          res.status = parse_status;
          res.set_content(parse_status == 200 ? json{{"status", "ok"}, {"result", kSummary}}.dump()
                                              : json{{"error", "busy"}}.dump(),
                          "application/json");
        });
  }

  // One scan pass, then every job it sent; the number of summaries asked for.
  int pass() { return ScanSyncLoop::pass().summaries; }

  // Reads the save's cache entry error under the lock; nullopt when there is no entry or no error.
  std::optional<std::string> error() {
    auto state = shared.lock();
    const FileEntry* entry = state->cache.find(cache_key(save));
    return entry ? entry->error : std::nullopt;
  }
};

// With 503 replies the waits double: 30 s after the first failure, then 60 s, then 120 s after the
// third. At each wait the save is not asked for one second before it ends and is asked when it
// ends. The final success clears the error and the retry record.
TEST(SummaryRetry, AServiceFailureIsAskedAgainAfterItsWaitWhichDoubles) {
  RetryLoop loop;
  EXPECT_EQ(loop.pass(), 1);
  EXPECT_EQ(loop.error(), "Server: HTTP 503 busy");
  // 30 seconds after the first failure, then 60 after the second.
  for (const auto wait : {30s, 60s}) {
    loop.clock.advance(wait - 1s);
    EXPECT_EQ(loop.pass(), 0) << "one second before the wait of " << wait.count() << " s ends";
    loop.clock.advance(1s);
    EXPECT_EQ(loop.pass(), 1) << "when the wait of " << wait.count() << " s ends";
  }
  loop.parse_status = 200;
  loop.clock.advance(120s);
  EXPECT_EQ(loop.pass(), 1);
  EXPECT_EQ(loop.error(), std::nullopt);
  auto state = loop.shared.lock();
  EXPECT_EQ(state->cache.find(cache_key(loop.save))->summary, kSummary);
  EXPECT_FALSE(state->summary_retry.contains(loop.save));
}

// A 422 marks the version as unusable. Even a day later the scan does not ask again, but a rewrite
// with a new size and time is a new version and is asked for at once.
TEST(SummaryRetry, AnUnsupportedSaveIsNotAskedAgainUntilTheFileChanges) {
  RetryLoop loop;
  loop.parse_status = 422;
  EXPECT_EQ(loop.pass(), 1);
  EXPECT_EQ(loop.error(), "Unsupported or damaged save");
  loop.clock.advance(24h);
  EXPECT_EQ(loop.pass(), 0);
  write_file(loop.save, std::string(6000, 's'), kFileTime + 60);
  EXPECT_EQ(loop.pass(), 1);
}

// The error left in the entry has no wait recorded in summary_retry, so the first pass asks again
// and the success clears it.
TEST(SummaryRetry, ARecordedFailureOutsideTheFileIsAskedAgainAtOnceAfterARestart) {
  RetryLoop loop;
  {
    // What an earlier run left in cache.json: no wait is known in this run.
    auto state = loop.shared.lock();
    loop.entry_as_read(*state).error = "Network: Couldn't connect to server";
  }
  loop.parse_status = 200;
  EXPECT_EQ(loop.pass(), 1);
  EXPECT_EQ(loop.error(), std::nullopt);
}

// After a 401 the save is not asked for again on the next pass; clearing the account and
// confirming it anew through RefreshAccount lets the next pass ask at once.
TEST(SummaryRetry, ANewSignInAsksAgainAtOnce) {
  RetryLoop loop;
  loop.parse_status = 401;
  EXPECT_EQ(loop.pass(), 1);
  EXPECT_EQ(loop.error(), "Not signed in any more. Sign in again");
  EXPECT_EQ(loop.pass(), 0);
  // Signed in again: the account is confirmed anew.
  loop.shared.lock()->account.reset();
  loop.server.on("GET", "/api/v1/me", [](const RecordedRequest&, httplib::Response& res) {
    res.set_content(R"({"username": "ana"})", "application/json");
  });
  loop.handle(job::RefreshAccount{});
  loop.parse_status = 200;
  EXPECT_EQ(loop.pass(), 1);
  EXPECT_EQ(loop.error(), std::nullopt);
}

// The scan with auto-sync on and the sync job together over one save whose summary is known and
// whose syncs fail, with the clock moved by hand between passes.
struct AutoSyncLoop : Fixture {
  int sync_reply = 503;

  // Auto-sync, consent and personal sync are all switched on, and the summary is already held, so
  // scan passes send syncs rather than summaries. The handler tells syncs from summaries by the
  // third part being "full" and fails only syncs with sync_reply.
  AutoSyncLoop() {
    {
      auto state = shared.lock();
      state->config.games_dir = save.parent_path();
      state->config.auto_sync = true;
      state->config.consent_shown = true;
      state->config.sync_personal = true;
      entry_as_read(*state).summary = kSummary;
    }
    server.on("POST", "/api/v1/saves/parse",
              [this](const RecordedRequest& request, httplib::Response& res) {
                const bool full = request.parts.size() > 2 && request.parts[2].content == "full";
                res.status = full ? sync_reply : 200;
                res.set_content(res.status == 200
                                    ? json{{"status", "ok"}, {"result", kSummary}}.dump()
                                    : json{{"error", "busy"}}.dump(),
                                "application/json");
              });
  }

  // Every job queued so far, handled in order; the number of syncs among them.
  int handle_queued() { return ScanSyncLoop::handle_queued().syncs; }
  // One scan pass, then every job it sent; the number of syncs sent.
  int pass() { return ScanSyncLoop::pass().syncs; }

  // The user's own "Sync" on the save's row, as the home screen sends it.
  void user_sync() {
    // A throwaway App whose job sender is the loop's to_sync, so request_sync queues its job where
    // handle_queued picks it up.
    App app;
    app.jobs = to_sync;
    auto state = shared.lock();
    request_sync(app, *state, {save});
  }

  // Looks the save up among the listed saves and computes its row status from the career inputs;
  // nullopt when the scan has not listed it.
  std::optional<SyncStatus> status() {
    auto state = shared.lock();
    for (const SaveFile& listed : state->saves) {
      if (listed.path == save) return sync_status(career_inputs(*state), listed);
    }
    return std::nullopt;
  }
};

// Each failed auto-sync is not sent on the passes within its wait, and is sent when 30 s and then
// 60 s have passed. The third failure's wait of 120 s is then covered before the success that
// clears sync_retry.
TEST(SyncRetry, AFailedAutoSyncWaitsBeforeItIsSentAgainAndTheWaitDoubles) {
  AutoSyncLoop loop;
  EXPECT_EQ(loop.pass(), 1);
  EXPECT_EQ(loop.shared.lock()->sync_message, "Career: Server: HTTP 503 busy");
  // Not sent again on the passes that follow within the wait: 30 seconds, then 60.
  for (const auto wait : {30s, 60s}) {
    EXPECT_EQ(loop.pass(), 0) << "right after a failure, wait " << wait.count() << " s";
    loop.clock.advance(wait - 1s);
    EXPECT_EQ(loop.pass(), 0) << "one second before the wait of " << wait.count() << " s ends";
    loop.clock.advance(1s);
    EXPECT_EQ(loop.pass(), 1) << "when the wait of " << wait.count() << " s ends";
  }
  // The save keeps saying that it is not synced while it waits.
  EXPECT_EQ(loop.status(), SyncStatus::NotSynced);
  loop.sync_reply = 200;
  loop.clock.advance(120s);
  EXPECT_EQ(loop.pass(), 1);
  EXPECT_EQ(loop.status(), SyncStatus::Synced);
  EXPECT_TRUE(loop.shared.lock()->sync_retry.empty());
}

// As with summaries, a 422 sync is not retried even a day later, but is sent again once the file
// has a new size and time.
TEST(SyncRetry, AnUnsupportedSaveIsNotSentAgainUntilTheFileChanges) {
  AutoSyncLoop loop;
  loop.sync_reply = 422;
  EXPECT_EQ(loop.pass(), 1);
  loop.clock.advance(24h);
  EXPECT_EQ(loop.pass(), 0);
  write_file(loop.save, std::string(6000, 's'), kFileTime + 60);
  EXPECT_EQ(loop.pass(), 1);
}

// Each of these ends the wait of a save whose sync failed twice (its next wait would be 60 s).
struct WaitEnd {
  const char* name;
  std::function<void(AutoSyncLoop&)> act;
  int syncs_at_once;  // sent by the act itself
};

class SyncRetryCleared : public ::testing::TestWithParam<WaitEnd> {};

// Two failures leave the save with a next wait of 60 s, and the second pass after them sends
// nothing. After the act, exactly one sync goes out between the queued jobs and the next pass. Its
// failure restarts the waits at 30 s, shown by nothing at 29 s and a send at 30 s.
TEST_P(SyncRetryCleared, SendsTheSaveAgainAtOnce) {
  const WaitEnd& c = GetParam();
  AutoSyncLoop loop;
  EXPECT_EQ(loop.pass(), 1);
  loop.clock.advance(30s);
  EXPECT_EQ(loop.pass(), 1);
  EXPECT_EQ(loop.pass(), 0);

  c.act(loop);
  EXPECT_EQ(loop.handle_queued() + loop.pass(), 1) << "sent once, at once";
  // That sync failed too: the waits start again from 30 seconds.
  loop.clock.advance(29s);
  EXPECT_EQ(loop.pass(), 0);
  loop.clock.advance(1s);
  EXPECT_EQ(loop.pass(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SyncRetryCleared,
    ::testing::Values(WaitEnd{"the file changes",
                              [](AutoSyncLoop& loop) {
                                write_file(loop.save, std::string(6000, 's'), kFileTime + 60);
                              },
                              0},
                      WaitEnd{"a new sign-in",
                              [](AutoSyncLoop& loop) {
                                loop.shared.lock()->account.reset();
                                loop.server.on("GET", "/api/v1/me",
                                               [](const RecordedRequest&, httplib::Response& res) {
                                                 res.set_content(R"({"username": "ana"})",
                                                                 "application/json");
                                               });
                                loop.handle(job::RefreshAccount{});
                              },
                              0},
                      WaitEnd{"the user's own Sync", [](AutoSyncLoop& loop) { loop.user_sync(); },
                              1}),
    [](const auto& info) {
      // Spaces and other non-alphanumeric characters are replaced with '_', because test parameter
      // names may contain only letters, digits and underscores.
      std::string name = info.param.name;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
      return name;
    });

// What the service says about a failure can be megabytes long; what is kept of it is one line.
TEST(KeptErrorTexts, TenMebibyteErrorsAreCutInTheRowTheMessageAndTheCacheFile) {
  // The reply's error is a roughly ten-mebibyte JSON string, sent for both the Summarize and the
  // Sync job.
  Fixture f;
  // Three bytes a character, so that a cut by bytes would split one; just under the 10 MiB that
  // a reply may have.
  std::string huge;
  huge.reserve(10u << 20);
  while (huge.size() < (10u << 20) - 64)
    huge += "\u2714";
  // Written out once, not at every request.
  const auto body = std::make_shared<const std::string>(json{{"error", huge}}.dump());
  f.server.on("POST", "/api/v1/saves/parse",
              [body](const RecordedRequest&, httplib::Response& res) {
                res.status = 500;
                res.set_content(*body, "application/json");
              });
  // Builds the kept text: the ASCII start padded with check marks to 299 characters, then an
  // ellipsis, for 300 characters. For "Server: HTTP 500 " (17 characters) that is 282 check marks
  // and the ellipsis.
  const auto kept = [](const std::string& start) {
    std::string text = start;
    // 300 characters, the last of them the ellipsis.
    for (std::size_t i = start.size(); i < 299; ++i)
      text += "\u2714";
    return text + "\u2026";
  };

  f.shared.lock()->summarize_pending.insert(f.save);
  f.handle(job::Summarize{f.save});
  const std::string row_error = kept("Server: HTTP 500 ");
  EXPECT_EQ(f.shared.lock()->cache.find(cache_key(f.save))->error, row_error);
  const std::string file = read_file(data_dir() / "cache.json");
  // The cut error keeps cache.json to a few kilobytes at most, instead of holding megabytes.
  EXPECT_LT(file.size(), 2000u);
  EXPECT_EQ(Cache::load().find(cache_key(f.save))->error, row_error);

  f.shared.lock()->sync_pending.insert(f.save);
  f.handle(job::Sync{f.save, true, false});
  auto state = f.shared.lock();
  // The sync message is cut to the same 300 characters with the "Career: " prefix counted in, and
  // the entry's error from the sync is the same cut text as before.
  EXPECT_EQ(state->sync_message, kept("Career: Server: HTTP 500 "));
  EXPECT_EQ(state->cache.find(cache_key(f.save))->error, row_error);
}

}  // namespace
