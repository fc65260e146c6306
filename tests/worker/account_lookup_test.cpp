// Looking the account up again after a failed look-up: the scan asks, the sync job answers, with
// the clock moved by hand between passes.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "api/token_store.h"
#include "state/job_requests.h"
#include "support/closed_port.h"
#include "support/scan_sync_loop.h"
#include "support/table_case.h"
#include "worker/scan_job.h"

namespace {

using table_case::PrintTo;

using nlohmann::json;
using namespace std::chrono_literals;

// A stored token found at start, one save on disk, and a service whose "/api/v1/me" answers with
// `me_status`.
struct AccountLoop : ScanSyncLoop {
  std::atomic<int> me_status{503};

  // `base_url` empty: the test server.
  explicit AccountLoop(std::string base_url = "") {
    server.on("GET", "/api/v1/me", [this](const RecordedRequest&, httplib::Response& res) {
      res.status = me_status;
      res.set_content(res.status == 200 ? R"({"username": "ana"})" : "{}", "application/json");
    });
    server.on("GET", "/api/v1/saves", [](const RecordedRequest&, httplib::Response& res) {
      res.set_content("[]", "application/json");
    });
    server.on("POST", "/api/v1/saves/parse", [](const RecordedRequest&, httplib::Response& res) {
      res.set_content(json{{"status", "ok"}, {"result", {{"save_id", 7}}}}.dump(),
                      "application/json");
    });
    auto state = shared.lock();
    state->config.games_dir = save.parent_path();
    state->token = "secret-token";
    // What start-up sends when it finds a stored token.
    to_sync.send(job::Configure{base_url.empty() ? server.url() : base_url, "secret-token"});
    enqueue_account_lookup(*state, to_sync);
  }
};

struct LookupCase {
  const char* name;
  int status;  // 0: nothing listens where the service should be
  const char* error_start;
  bool asked_again;
};

class AccountLookupFailure : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AccountLookupFailure, IsAskedAgainAfterTheSummaryWaitsWhenItMayPass) {
  const LookupCase& c = GetParam();
  ClosedPort closed;
  AccountLoop loop(c.status == 0 ? closed.url() : "");
  loop.me_status = c.status;

  EXPECT_EQ(loop.pass().lookups, 1) << "start-up's look-up";
  {
    auto state = loop.shared.lock();
    EXPECT_FALSE(state->account);
    EXPECT_EQ(state->token, "secret-token");
    ASSERT_TRUE(state->error);
    EXPECT_EQ(state->error->rfind(c.error_start, 0), 0u) << *state->error;
    EXPECT_EQ(state->account_lookups_pending, 0);
  }
  if (!c.asked_again) {
    // Only the user's "Try again" asks again.
    loop.clock.advance(24h);
    EXPECT_EQ(loop.pass().lookups, 0);
    return;
  }
  // 30 seconds after the first failure, doubling, at most 30 minutes.
  for (const auto wait : {30s, 60s, 120s, 240s, 480s, 960s, 1800s, 1800s}) {
    loop.clock.advance(wait - 1s);
    EXPECT_EQ(loop.pass().lookups, 0) << "one second before the wait of " << wait.count() << " s";
    loop.clock.advance(1s);
    EXPECT_EQ(loop.pass().lookups, 1) << "when the wait of " << wait.count() << " s ends";
  }
  EXPECT_FALSE(loop.shared.lock()->account);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccountLookupFailure,
    ::testing::Values(LookupCase{"service_not_reachable", 0, "Network: ", true},
                      LookupCase{"server_error", 500, "Server: HTTP 500", true},
                      LookupCase{"service_unavailable", 503, "Server: HTTP 503", true},
                      LookupCase{"too_many_requests", 429, "Server: HTTP 429", true},
                      LookupCase{"not_found", 404, "Server: HTTP 404", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AccountLookup, OnceTheServiceAnswersTheAccountIsKnownAndTheSavesAreAskedFor) {
  AccountLoop loop;
  EXPECT_EQ(loop.pass().lookups, 1);
  loop.me_status = 200;
  loop.clock.advance(30s);
  EXPECT_EQ(loop.pass().lookups, 1);
  {
    auto state = loop.shared.lock();
    EXPECT_EQ(state->account, (json{{"username", "ana"}}));
    EXPECT_FALSE(state->error);
    EXPECT_FALSE(state->account_retry);
  }
  // Signed in: the next pass lists the save and asks for its summary, and never the account.
  const auto asked = loop.pass();
  EXPECT_EQ(asked.summaries, 1);
  EXPECT_EQ(asked.lookups, 0);
  loop.clock.advance(24h);
  EXPECT_EQ(loop.pass().lookups, 0);
}

TEST(AccountLookup, AtMostOneLookUpIsOnItsWay) {
  AccountLoop loop;
  loop.pass();
  loop.clock.advance(30s);
  for (int i = 0; i < 3; ++i) {
    auto state = loop.shared.lock();
    scan_pass(*state, loop.to_sync, loop.clock.source());
  }
  // What the user's "Try again" sends finds the look-up already on its way.
  EXPECT_FALSE(enqueue_account_lookup(*loop.shared.lock(), loop.to_sync));
  EXPECT_EQ(loop.handle_queued().lookups, 1);
  EXPECT_EQ(loop.shared.lock()->account_lookups_pending, 0);
}

TEST(AccountLookup, TryAgainAsksAtOnceAndTheNextWaitIsLonger) {
  AccountLoop loop;
  loop.pass();
  loop.clock.advance(10s);
  EXPECT_TRUE(enqueue_account_lookup(*loop.shared.lock(), loop.to_sync));
  EXPECT_EQ(loop.handle_queued().lookups, 1);
  ASSERT_TRUE(loop.shared.lock()->account_retry);
  EXPECT_EQ(loop.shared.lock()->account_retry->failures, 2);
  loop.clock.advance(59s);
  EXPECT_EQ(loop.pass().lookups, 0);
  loop.clock.advance(1s);
  EXPECT_EQ(loop.pass().lookups, 1);
}

TEST(AccountLookup, ANewSignInClearsTheWaitAndLooksTheNewTokenUp) {
  AccountLoop loop;
  loop.pass();
  {
    auto state = loop.shared.lock();
    ASSERT_TRUE(state->account_retry);
    hand_over_token(*state, loop.to_sync, loop.server.url(), "new-token");
    EXPECT_EQ(state->token, "new-token");
    EXPECT_FALSE(state->error);
    EXPECT_FALSE(state->account_retry);
    EXPECT_EQ(state->account_lookups_pending, 1);
  }
  auto configure = loop.queue.try_receive();
  ASSERT_TRUE(configure);
  EXPECT_EQ(*configure, Job(job::Configure{loop.server.url(), "new-token"}));
  handle_job(loop.worker, *configure, loop.shared, loop.clock.source());
  loop.me_status = 200;
  EXPECT_EQ(loop.handle_queued().lookups, 1);
  EXPECT_TRUE(loop.shared.lock()->account);
  const auto requests = loop.server.requests();
  EXPECT_EQ(requests.back().header("Authorization"), "Bearer new-token");
}

// Signs out, which removes the stored token: named for the keyring lock.
TEST(KeyringAccountLookup, ARejectedTokenSignsOutAndIsNotAskedAgain) {
  for (const int status : {401, 403}) {
    AccountLoop loop;
    ASSERT_EQ(store_token("secret-token"), std::nullopt);
    loop.me_status = status;
    EXPECT_EQ(loop.pass().lookups, 1);
    {
      auto state = loop.shared.lock();
      EXPECT_FALSE(state->token) << status;
      EXPECT_EQ(state->error, kSignedOutMessage);
      EXPECT_FALSE(state->account_retry);
    }
    EXPECT_EQ(load_token(), std::nullopt) << status;
    loop.clock.advance(24h);
    EXPECT_EQ(loop.pass().lookups, 0) << status;
  }
}

}  // namespace

namespace {

// A busy service's Retry-After on the look-up of the account (as a number or as a date counted
// from the reply's own Date) lengthens the wait beyond the backoff: 1.5 times it at the fake
// clock's highest draw, never more than 1.5 times 30 minutes.
struct AccountBusyCase {
  const char* name;
  int me_status;     // of "/api/v1/me"
  int saves_status;  // of "/api/v1/saves", asked only after "/api/v1/me" succeeded
  std::string retry_after;
  std::chrono::milliseconds wait;
};

class AccountLookupBusy : public ::testing::TestWithParam<AccountBusyCase> {};

TEST_P(AccountLookupBusy, WaitsWhatTheServiceAsks) {
  const AccountBusyCase& c = GetParam();
  AccountLoop loop;
  loop.server.on("GET", "/api/v1/me", [&](const RecordedRequest&, httplib::Response& res) {
    res.status = c.me_status;
    res.set_header("Date", "Tue, 15 Dec 2026 10:00:00 GMT");
    res.set_header("Retry-After", c.retry_after);
    res.set_content(c.me_status == 200 ? R"({"username": "ana"})" : "{}", "application/json");
  });
  int saves_asked = 0;
  loop.server.on("GET", "/api/v1/saves", [&](const RecordedRequest&, httplib::Response& res) {
    ++saves_asked;
    res.status = c.saves_status;
    res.set_header("Retry-After", c.retry_after);
    res.set_content(c.saves_status == 200 ? "[]" : "{}", "application/json");
  });
  loop.pass();
  auto state = loop.shared.lock();
  if (c.me_status == 200) {
    // The list is only an extra: its failure leaves the account confirmed and no wait.
    EXPECT_EQ(saves_asked, 1);
    EXPECT_TRUE(state->account);
    EXPECT_FALSE(state->account_retry);
    return;
  }
  ASSERT_TRUE(state->account_retry);
  EXPECT_EQ(state->account_retry->next_due, loop.clock.monotonic() + c.wait);
}

INSTANTIATE_TEST_SUITE_P(
    AccountLookup, AccountLookupBusy,
    ::testing::Values(AccountBusyCase{"unavailable_shorter_than_the_backoff", 503, 200, "10", 30s},
                      AccountBusyCase{"unavailable_600_seconds", 503, 200, "600", 900s},
                      AccountBusyCase{"rate_limited_until_a_date", 429, 200,
                                      "Tue, 15 Dec 2026 10:10:00 GMT", 900s},
                      AccountBusyCase{"unavailable_for_a_day", 503, 200, "86400", 2700s},
                      AccountBusyCase{"list_rate_limited", 200, 429, "600", 0s}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
