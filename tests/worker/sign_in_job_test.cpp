/*
 * Tests for the sign-in job, which asks the service for a device code, shows it and opens its
 * page, polls until the service hands over a token, then stores that token and sends jobs on to
 * other workers. The `SignIn` fixture runs the job once on the test's own thread against a
 * loopback `TestServer`, with a `ManualClock` that moves only when the job sleeps. Each sleep is
 * recorded and then handed to a test hook, so a test can cancel, supersede or cut the network
 * between polls. Other tests check the pure readers on their own: the device-start reply, the poll
 * reply, token characters and the device name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <tuple>

#include "api/token_store.h"
#include "support/manual_clock.h"
#include "support/recording_ui.h"
#include "support/table_case.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "worker/device_replies.h"
#include "worker/sign_in_job.h"

namespace {

using table_case::PrintTo;

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Suffix of the "cancelled or expired" and "expired" messages in the table below; it is kept in
// one place so each expected string is built the same way.
const std::string kTryAgain = "Click \"Sign in\" to try again.";

// A well-formed start reply. Its "{service}" placeholder is swapped for the loopback address by
// `with_service`, so the page passes the same-origin check. An interval of 2 gives 2-second
// sleeps, and expires_in 600 gives a ten-minute window.
json start_reply() {
  return json{{"device_code", "dev-1"},
              {"user_code", "ABCD-1234"},
              {"verification_uri_complete", "{service}/device?code=ABCD-1234"},
              {"interval", 2},
              {"expires_in", 600}};
}

// Every sign-in touches the stored token, so these suites are named for the keyring lock.
// Runs one sign-in on the test's thread against a loopback server, with a clock that moves only
// when the job sleeps. `on_sleep` lets a test act between polls (cancel, restart, drop the
// network); it gets the number of the sleep, from 1.
struct SignIn {
  TempHome home;
  // Held through a pointer so that a test can reset it and stop listening, either before the start
  // (unreachable) or between polls (a dropped network).
  std::unique_ptr<TestServer> server = std::make_unique<TestServer>();
  std::string url = server->url();  // still the address once a test has stopped the server
  std::shared_ptr<SharedState> shared = std::make_shared<SharedState>(AppState{});
  std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
  ManualClock clock;
  // Every duration the job asked to sleep, in order, recorded by the wrapped sleep that `run`
  // installs.
  std::vector<milliseconds> sleeps;
  // Called after the clock has already advanced, so a hook sees the state the job left just before
  // it slept.
  std::function<void(int)> on_sleep = [](int) {};
  // Filled only after `run` returns, from whatever the job put on its queue.
  std::vector<Job> sent;

  // The token is deleted so every test starts with nothing stored and can check `load_token`
  // afterwards. A pending sign-in is needed because the job ends silently when `sign_in` is empty,
  // as the cancel-before-the-code test relies on.
  SignIn() {
    delete_token();
    shared->lock()->sign_in = PendingSignIn{"", "", true};  // what the sign-in screen sets
  }

  // "{service}" in the body stands for the server's own address.
  std::string with_service(const json& body) const {
    // The search starts again from the front after each swap; this ends because the loopback url
    // never contains "{service}". 9 is the length of "{service}", so
    // "{service}/device?code=ABCD-1234" becomes url + "/device?code=ABCD-1234".
    std::string text = body.dump();
    for (auto at = text.find("{service}"); at != std::string::npos; at = text.find("{service}"))
      text.replace(at, 9, url);
    return text;
  }
  void start_answers(int status, json body) {
    // The text is built once, outside the handler, and is captured by value, so every start
    // request gets the same status and body.
    const std::string text = with_service(body);
    server->on("POST", "/api/v1/device/start", [=](const RecordedRequest&, httplib::Response& res) {
      res.status = status;
      res.set_content(text, "application/json");
    });
  }

  // The start answers in order, with their "retry-after" (empty: none); the last one repeats.
  void start_sequence(std::vector<std::tuple<int, json, std::string>> answers) {
    // The handler is copied into the server and runs once per request, so the counter lives behind
    // a shared pointer to persist between calls.
    auto count = std::make_shared<std::size_t>(0);
    std::vector<std::string> texts;
    for (const auto& answer : answers)
      texts.push_back(with_service(std::get<1>(answer)));
    server->on("POST", "/api/v1/device/start", [=](const RecordedRequest&, httplib::Response& res) {
      // Clamping to the last index makes the final answer repeat: with two answers, the third and
      // later requests get the second one. `answers` must not be empty.
      const std::size_t at = std::min(*count, answers.size() - 1);
      const std::string& retry_after = std::get<2>(answers[at]);
      ++*count;
      res.status = std::get<0>(answers[at]);
      // An empty string means no Retry-After header at all, so the job falls back to its own
      // default wait.
      if (!retry_after.empty()) res.set_header("Retry-After", retry_after);
      res.set_content(texts[at], "application/json");
    });
  }
  // Counts start requests among everything the server recorded; each comparison adds 0 or 1.
  int starts() const {
    int n = 0;
    for (const auto& r : server->requests())
      n += r.path == "/api/v1/device/start";
    return n;
  }

  // The poll answers in order; the last one repeats.
  void poll_answers(std::vector<std::pair<int, json>> answers) {
    auto count = std::make_shared<std::size_t>(0);
    // Uses the same shared counter and clamp as `start_sequence`. A null body leaves the reply
    // without content, which is how the 202 "still waiting" answers are sent.
    server->on("POST", "/api/v1/device/poll", [=](const RecordedRequest&, httplib::Response& res) {
      const auto& [status, body] = answers[std::min(*count, answers.size() - 1)];
      ++*count;
      res.status = status;
      if (!body.is_null()) res.set_content(body.dump(), "application/json");
    });
  }

  // The job runs synchronously, so the test's hooks and the job never run at the same time.
  void run() {
    auto [sender, receiver] = make_queue<Job>();
    TimeSource time = clock.source();
    const auto advance = time.sleep;
    // The sleep is replaced in this order: record the duration, advance the manual clock, then
    // call the hook with the 1-based sleep count. Example: the third sleep of 2 s appends 2 s,
    // moves the clock, then calls on_sleep(3).
    time.sleep = [this, advance](milliseconds d) {
      sleeps.push_back(d);
      advance(d);
      on_sleep(static_cast<int>(sleeps.size()));
    };
    run_sign_in_job(SignInJob{url, shared, sender, ui, time, nullptr});
    // `try_receive` takes only what is already queued and never waits, which is enough because the
    // job has finished.
    while (auto job = receiver.try_receive())
      sent.push_back(*job);
  }

  int polls() const {
    int n = 0;
    for (const auto& r : server->requests())
      n += r.path == "/api/v1/device/poll";
    return n;
  }
};

TEST(KeyringSignInJob, ApprovedAfterTwoWaitsStoresTheTokenAndTellsTheSyncJob) {
  SignIn s;
  s.start_answers(200, start_reply());
  // Two 202 answers keep the job polling; the third poll gets the token.
  s.poll_answers({{202, json(nullptr)}, {202, json(nullptr)}, {200, json{{"token", "tok-9"}}}});
  // While waiting, the screen shows the code; the job itself has opened the page, once, with no
  // frame drawn (as with the window hidden in the tray).
  std::optional<PendingSignIn> shown;
  std::vector<std::string> opened;
  s.on_sleep = [&](int n) {
    // At the first sleep no poll has gone out yet, so this captures what the job showed and opened
    // right after the start reply.
    if (n == 1) shown = s.shared->lock()->sign_in;
    if (n == 1) opened = s.ui->opened_urls();
  };
  s.run();

  // The page is the `start_reply` placeholder resolved to the loopback address by `with_service`.
  EXPECT_EQ(shown, (PendingSignIn{"ABCD-1234", s.url + "/device?code=ABCD-1234", true}));
  EXPECT_EQ(opened, std::vector<std::string>{s.url + "/device?code=ABCD-1234"});
  EXPECT_EQ(s.ui->opened_urls(), opened);
  EXPECT_EQ(s.polls(), 3);
  // One 2-second sleep before each of the three polls, taken from the reply's interval of 2.
  EXPECT_EQ(s.sleeps, std::vector<milliseconds>(3, seconds(2)));
  EXPECT_EQ(load_token(), "tok-9");
  auto state = s.shared->lock();
  EXPECT_EQ(state->token, "tok-9");
  EXPECT_EQ(state->sign_in, std::nullopt);
  EXPECT_EQ(state->error, std::nullopt);
  ASSERT_EQ(s.sent.size(), 2u);
  // The sync job is configured with the service and the new token before the account is looked up.
  EXPECT_EQ(s.sent[0], Job(job::Configure{s.url, "tok-9"}));
  EXPECT_EQ(s.sent[1], Job(job::RefreshAccount{}));
  EXPECT_GE(s.ui->repaints(), 2);
  // The start request names the device; no request carries a token.
  const auto requests = s.server->requests();
  // The start body holds exactly one key, the device name.
  EXPECT_EQ(json::parse(requests[0].body).size(), 1u);
  EXPECT_TRUE(json::parse(requests[0].body)["device_name"].is_string());
  // The poll carries only the device code from the start reply.
  EXPECT_EQ(json::parse(requests[1].body), json({{"device_code", "dev-1"}}));
  for (const auto& r : requests)
    EXPECT_FALSE(r.has_header("Authorization"));
}

TEST(KeyringSignInJob, PollingSurvivesTheNetworkDroppingAndComingBack) {
  SignIn s;
  // The port is kept because the job still polls the original url, so the revived server has to
  // sit on the same port.
  const int port = s.server->port();
  s.start_answers(200, start_reply());
  s.poll_answers({{202, json(nullptr)}});
  std::unique_ptr<httplib::Server> revived;
  std::thread revived_thread;
  s.on_sleep = [&](int n) {
    // From the first sleep on nothing listens, so the next polls fail at the network level and do
    // not end the job.
    if (n == 1) s.server.reset();  // polls 2 and 3 find nobody listening
    if (n == 3) {
      revived = std::make_unique<httplib::Server>();
      // An `httplib::Server` answers 200 by default, so this poll hands over the token "back".
      revived->Post("/api/v1/device/poll", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"token": "back"})", "application/json");
      });
      ASSERT_TRUE(revived->bind_to_port("127.0.0.1", port));
      revived_thread = std::thread([&] { revived->listen_after_bind(); });
      // Waits until the server is actually listening, so the poll that follows this sleep finds
      // it.
      while (!revived->is_running())
        std::this_thread::yield();
    }
  };
  s.run();
  // Stopped and joined after the job returns, so the listener thread ends before `revived` and
  // `revived_thread` go out of scope.
  if (revived) revived->stop();
  if (revived_thread.joinable()) revived_thread.join();
  EXPECT_EQ(s.shared->lock()->token, "back");
  EXPECT_EQ(s.shared->lock()->error, std::nullopt);
  // Three sleeps mean the failed polls kept the normal interval and the third poll succeeded.
  EXPECT_EQ(s.sleeps.size(), 3u);
}

// One way a sign-in ends in error: the start status and body, the poll answers (the last one
// repeats), and the exact message expected.
struct EndCase {
  const char* name;
  int start_status;
  json start;
  std::vector<std::pair<int, json>> polls;
  std::string error;
};

class SignInEnds : public ::testing::TestWithParam<EndCase> {};

// Every ending must leave the message, no pending sign-in, no token in memory or in the store, and
// no job sent.
TEST_P(SignInEnds, WithTheMessage) {
  const EndCase& c = GetParam();
  SignIn s;
  s.start_answers(c.start_status, c.start);
  s.poll_answers(c.polls);
  s.run();
  auto state = s.shared->lock();
  EXPECT_EQ(state->error, c.error);
  EXPECT_EQ(state->sign_in, std::nullopt);
  EXPECT_EQ(state->token, std::nullopt);
  EXPECT_TRUE(s.sent.empty());
  EXPECT_EQ(load_token(), std::nullopt);
}

// Takes its argument by value, so `start_reply` itself is never changed.
json without(json j, const char* key) {
  j.erase(key);
  return j;
}

// The last case sets expires_in to 5 with an interval of 2: polls go out at 2 and 4 s, and the
// wake-up at 6 s is past the deadline, so the job reports expiry. The final lambda uses each
// case's name as the test name.
INSTANTIATE_TEST_SUITE_P(
    Keyring, SignInEnds,
    ::testing::Values(EndCase{"start_rate_limited",
                              429,
                              json(nullptr),
                              {{202, nullptr}},
                              "Couldn't start sign-in: Too many requests. Click \"Sign in\" "
                              "to try again later."},
                      EndCase{"start_server_error",
                              503,
                              json(nullptr),
                              {{202, nullptr}},
                              "Couldn't start sign-in: Server: HTTP 503"},
                      EndCase{"start_without_user_code",
                              200,
                              without(start_reply(), "user_code"),
                              {{202, nullptr}},
                              "Couldn't start sign-in: unexpected reply from the server"},
                      EndCase{"start_without_device_code",
                              200,
                              without(start_reply(), "device_code"),
                              {{202, nullptr}},
                              "Couldn't start sign-in: unexpected reply from the server"},
                      EndCase{"start_not_json",
                              200,
                              json("text"),
                              {{202, nullptr}},
                              "Couldn't start sign-in: unexpected reply from the server"},
                      // The codes and the page come from the service and are checked as such.
                      EndCase{"start_user_code_of_129_characters",
                              200,
                              [] {
                                json j = start_reply();
                                // One character over the 128 allowed for a code.
                                j["user_code"] = std::string(129, 'A');
                                return j;
                              }(),
                              {{202, nullptr}},
                              "Couldn't start sign-in: unexpected code from the server"},
                      EndCase{"start_device_code_with_a_line_break",
                              200,
                              [] {
                                json j = start_reply();
                                // A line break is not a printable character, so the whole start
                                // reply is refused.
                                j["device_code"] = "dev\n1";
                                return j;
                              }(),
                              {{202, nullptr}},
                              "Couldn't start sign-in: unexpected code from the server"},
                      EndCase{"start_page_on_another_site",
                              200,
                              [] {
                                json j = start_reply();
                                // The page's origin differs from the service's, so the page is
                                // refused even though the codes are fine.
                                j["verification_uri_complete"] = "https://evil.example/device";
                                return j;
                              }(),
                              {{202, nullptr}},
                              "Couldn't start sign-in: unexpected sign-in page from the server"},
                      EndCase{"poll_not_found",
                              200,
                              start_reply(),
                              {{202, nullptr}, {404, nullptr}},
                              "Sign-in was cancelled or expired. " + kTryAgain},
                      EndCase{"poll_gone",
                              200,
                              start_reply(),
                              {{410, json{{"error", "expired_token"}}}},
                              "Sign-in was cancelled or expired. " + kTryAgain},
                      EndCase{"poll_without_token",
                              200,
                              start_reply(),
                              {{200, json{{"ok", true}}}},
                              "Sign-in failed: Server: no token"},
                      EndCase{"poll_empty_token",
                              200,
                              start_reply(),
                              {{200, json{{"token", ""}}}},
                              "Sign-in failed: Server: no token"},
                      // A token goes into a request's header and the credential store as it
                      // is: anything but 1 to 4,096 printable ASCII characters is refused.
                      EndCase{"poll_token_with_cr_lf",
                              200,
                              start_reply(),
                              {{200, json{{"token", "abc\r\nX-Injected: 1"}}}},
                              "Sign-in failed: Server: unusable token"},
                      EndCase{"poll_token_with_space",
                              200,
                              start_reply(),
                              {{200, json{{"token", "abc def"}}}},
                              "Sign-in failed: Server: unusable token"},
                      EndCase{"poll_token_too_long",
                              200,
                              start_reply(),
                              {{200, json{{"token", std::string(4097, 't')}}}},
                              "Sign-in failed: Server: unusable token"},
                      EndCase{"poll_token_not_ascii",
                              200,
                              start_reply(),
                              {{200, json{{"token", "t\u00F6ken"}}}},
                              "Sign-in failed: Server: unusable token"},
                      EndCase{"poll_other_status",
                              200,
                              start_reply(),
                              {{500, nullptr}},
                              "Sign-in failed: Server: HTTP 500"},
                      EndCase{"expired",
                              200,
                              json::parse(R"({"device_code": "d", "user_code": "u",
                  "verification_uri_complete": "{service}/", "interval": 2, "expires_in": 5})"),
                              {{202, nullptr}},
                              "The sign-in expired. " + kTryAgain}),
    [](const auto& info) { return std::string(info.param.name); });

// The page is opened in the browser: only on the service's own origin, and over https when the
// service is https (a stand-in on loopback is plain http, and so is its page).
TEST(DeviceStart, ThePageMustLieOnTheServicesOwnOriginOverHttps) {
  // Each case pairs the service's base address with the page it offers. The accepted cases show
  // that a trailing slash on the base, an upper-case host and an explicit 443 on https still count
  // as the same origin.
  const struct Case {
    const char* base;
    const char* page;
    bool accepted;
  } cases[] = {
      {"https://kestrow.app", "https://kestrow.app/device?code=AB", true},
      {"https://kestrow.app/", "https://KESTROW.app:443/device", true},
      {"https://kestrow.app", "http://kestrow.app/device?code=AB", false},
      {"https://kestrow.app", "https://kestrow.app.evil.example/device", false},
      {"https://kestrow.app", "https://kestrow.app@evil.example/device", false},
      {"https://kestrow.app", "https://kestrow.app:8443/device", false},
      {"https://kestrow.app", "javascript:alert(1)", false},
      {"https://kestrow.app", "/device", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/device", true},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8081/device", false},
  };
  for (const Case& c : cases) {
    // The body leaves out interval and expires_in, and is still read as a device code; only the
    // origin decides here.
    json body = {{"device_code", "d"}, {"user_code", "ABCD-1234"}};
    body["verification_uri_complete"] = c.page;
    const auto read = read_device_start(JsonReply{200, body, std::nullopt}, c.base);
    EXPECT_EQ(std::holds_alternative<DeviceCode>(read), c.accepted) << c.base << " " << c.page;
  }
  // The codes: 1 to 128 printable ASCII characters.
  for (const auto& [user_code, accepted] :
       std::vector<std::pair<std::string, bool>>{{std::string(128, 'A'), true},
                                                 {std::string(129, 'A'), false},
                                                 {"", false},
                                                 {"AB\r\nCD", false},
                                                 {"AB\u00C4", false},
                                                 {"ABCD 1234", true}}) {
    // A space is accepted in a user code, which is stricter for tokens; the limits are 1 to 128
    // characters.
    const json body = {{"device_code", "d"},
                       {"user_code", user_code},
                       {"verification_uri_complete", "https://kestrow.app/device"}};
    EXPECT_EQ(std::holds_alternative<DeviceCode>(
                  read_device_start(JsonReply{200, body, std::nullopt}, "https://kestrow.app")),
              accepted)
        << user_code;
  }
}

// The accepted range is '!' (0x21) to '~' (0x7E). Space (0x20), DEL (0x7F), control characters and
// any non-ASCII byte are all refused.
TEST(DeviceToken, OnlyOneToFourThousandNinetySixPrintableAsciiCharactersAreAccepted) {
  struct Case {
    const char* name;
    std::string token;
    bool accepted;
  } cases[] = {
      {"normal", "kst_3f9a2B7c-_.~+/=", true},
      {"one character", "t", true},
      {"every printable character but space",
       [] {
         std::string all;
         // After '~' the loop variable becomes 127, which still fits in char and fails the test,
         // so the loop ends.
         for (char c = '!'; c <= '~'; ++c)
           all += c;
         return all;
       }(),
       true},
      {"4096 characters", std::string(4096, 't'), true},
      {"empty", "", false},
      {"4097 characters", std::string(4097, 't'), false},
      {"CR LF", "abc\r\ndef", false},
      {"LF", "abc\n", false},
      {"space", "abc def", false},
      {"tab", "abc\tdef", false},
      {"NUL", std::string("abc\0def", 7), false},
      {"DEL", "abc\x7F", false},
      {"not ASCII", "t\u00F6ken", false},
  };
  for (const Case& c : cases) {
    // Each token is checked both directly and through the poll reader, so both must agree on every
    // case.
    EXPECT_EQ(is_acceptable_token(c.token), c.accepted) << c.name;
    // The poll's answer says the same.
    const PollOutcome outcome =
        read_device_poll(JsonReply{200, json{{"token", c.token}}, std::nullopt});
    EXPECT_EQ(std::holds_alternative<poll_outcome::Token>(outcome), c.accepted) << c.name;
  }
}

TEST(KeyringSignInJob, StartUnreachableReportsTheNetwork) {
  SignIn s;
  // With no server, the start request itself fails.
  s.server.reset();
  s.run();
  const auto error = s.shared->lock()->error;
  ASSERT_TRUE(error);
  // `rfind` with position 0 tests only whether the message begins with this prefix; the rest is
  // whatever the network layer reports.
  EXPECT_EQ(error->rfind("Couldn't start sign-in: Network: ", 0), 0u) << *error;
}

// The interval is clamped to 1 to 10 s and defaults to 2 s when missing. A 429 on a poll adds a
// separate 10 s sleep before the usual one. Example: interval 5 gives sleeps of 5, 10 and 5 s
// around the two polls.
TEST(KeyringSignInJob, IntervalsAreClampedAndRateLimitsAddTenSeconds) {
  struct Case {
    std::optional<int> interval;
    milliseconds expected;
  };
  // 0 is raised to 1 s and 3600 is cut to 10 s.
  for (const Case& c : {Case{0, seconds(1)}, Case{3600, seconds(10)},
                        Case{std::nullopt, seconds(2)}, Case{5, seconds(5)}}) {
    SignIn s;
    json start = start_reply();
    if (c.interval) {
      start["interval"] = *c.interval;
    } else {
      start.erase("interval");
    }
    s.start_answers(200, start);
    s.poll_answers({{429, nullptr}, {200, json{{"token", "t"}}}});
    s.run();
    EXPECT_EQ(s.sleeps, (std::vector<milliseconds>{c.expected, seconds(10), c.expected}))
        << c.interval.value_or(-1);
    EXPECT_EQ(s.polls(), 2);
  }
}

// Without expires_in, the deadline falls 600 s after the start.
TEST(KeyringSignInJob, WithoutExpiryTheAttemptLastsTenMinutes) {
  SignIn s;
  s.start_answers(200, without(start_reply(), "expires_in"));
  s.poll_answers({{202, nullptr}});
  s.run();
  EXPECT_EQ(s.shared->lock()->error, "The sign-in expired. " + kTryAgain);
  // Polls at 2, 4, ..., 600 seconds; the wake-up at 602 is past the deadline.
  EXPECT_EQ(s.polls(), 300);
}

TEST(KeyringSignInJob, CancelEndsTheJobSilently) {
  SignIn s;
  s.start_answers(200, start_reply());
  s.poll_answers({{202, nullptr}});
  // The cancel lands during the second sleep, so only the first poll went out before the job
  // noticed it.
  s.on_sleep = [&](int n) {
    if (n == 2) s.shared->lock()->sign_in.reset();
  };
  s.run();
  EXPECT_EQ(s.polls(), 1);
  auto state = s.shared->lock();
  EXPECT_EQ(state->error, std::nullopt);
  EXPECT_EQ(state->sign_in, std::nullopt);
  EXPECT_EQ(state->token, std::nullopt);
}

TEST(KeyringSignInJob, CancelledBeforeTheCodeArrivesEndsSilently) {
  SignIn s;
  // Cleared before the job runs, so the job must neither poll nor open the page, even though the
  // start answers normally.
  s.shared->lock()->sign_in.reset();
  s.start_answers(200, start_reply());
  s.run();
  EXPECT_EQ(s.polls(), 0);
  EXPECT_EQ(s.shared->lock()->sign_in, std::nullopt);
  EXPECT_EQ(s.shared->lock()->error, std::nullopt);
  EXPECT_TRUE(s.ui->opened_urls().empty());
}

TEST(KeyringSignInJob, ANewerSignInSupersedesTheOlder) {
  SignIn s;
  s.start_answers(200, start_reply());
  s.poll_answers({{200, json{{"token", "old"}}}});
  const PendingSignIn newer{"WXYZ-0000", "http://127.0.0.1/device?code=WXYZ-0000", true};
  s.on_sleep = [&](int n) {
    // The newer pending sign-in replaces the job's own, so the job stops before its first poll. It
    // leaves the newer one in place and never fetches the "old" token.
    if (n == 1) s.shared->lock()->sign_in = newer;
  };
  s.run();
  EXPECT_EQ(s.polls(), 0);
  auto state = s.shared->lock();
  EXPECT_EQ(state->sign_in, newer);
  EXPECT_EQ(state->token, std::nullopt);
  EXPECT_EQ(state->error, std::nullopt);
}

// In a fresh child process whose session bus address leads nowhere, so the store fails.
TEST(SignInJobWithoutCredentialStore, AStoreFailureEndsTheSignInSignedOut) {
  // The "threadsafe" style runs the death test in a freshly started copy of the test binary, so
  // the variable set below affects only that child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // `std::_Exit` ends the child with code 0 without running destructors or exit handlers. The
  // single stderr line is matched against the expected text.
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrow-no-bus", 1);
        SignIn s;
        s.start_answers(200, start_reply());
        s.poll_answers({{200, json{{"token", "tok-9"}}}});
        s.run();
        auto state = s.shared->lock();
        std::cerr << "error=" << state->error.value_or("none")
                  << " token=" << (state->token ? "yes" : "no")
                  << " pending=" << (state->sign_in ? "yes" : "no") << " sent=" << s.sent.size()
                  << "\n";
        std::_Exit(0);
      },
      testing::ExitedWithCode(0),
      "error=Couldn't store the sign-in: keychain unavailable token=no pending=no sent=0");
}

// Names are trimmed, cut to 60 characters, and replaced by the default when blank, empty, absent
// or not valid UTF-8 ("bad\xff").
TEST(DeviceName, IsTrimmedCutAndDefaulted) {
  struct Case {
    std::optional<std::string> raw;
    std::string name;
  };
  const std::string eighty(80, 'x');
  const std::string greek = "Υπολογιστής-";  // 12 characters, 23 bytes
  // Six pieces of 12 characters make 72 characters. The cut keeps 60, that is five whole pieces or
  // 5 × 23 = 115 bytes, so it counts characters and never splits one.
  std::string long_greek;
  for (int i = 0; i < 6; ++i)
    long_greek += greek;
  for (const Case& c :
       {Case{"  DESKTOP-1 \t", "DESKTOP-1"}, Case{eighty, std::string(60, 'x')},
        Case{"      ", "Windows PC"}, Case{"", "Windows PC"}, Case{std::nullopt, "Windows PC"},
        Case{"bad\xff", "Windows PC"}, Case{long_greek, long_greek.substr(0, 5 * greek.size())}}) {
    EXPECT_EQ(device_name(c.raw), c.name) << c.raw.value_or("<none>");
  }
}

TEST(KeyringSignInJob, TheStartRequestCarriesTheComputerName) {
  struct Case {
    const char* computer_name;
    std::string sent;
  };
  for (const Case& c : {Case{"    ", "Windows PC"}, Case{" Ana's PC ", "Ana's PC"}}) {
    ScopedEnv env("COMPUTERNAME", c.computer_name);
    SignIn s;
    // A 503 ends the job right after the start, so the server records exactly one request, whose
    // body holds the name.
    s.start_answers(503, json(nullptr));
    s.run();
    const auto requests = s.server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(json::parse(requests[0].body)["device_name"], c.sent);
  }
}

// A busy service is asked for a code once more, after the wait it gives, counted down on the
// screen a second at a time; busy again, the error stays with "Sign in" offered again.
TEST(KeyringSignInJob, ABusyStartIsAskedAgainOnceAfterACountdown) {
  // Each case gives the Retry-After value of the first, busy reply, the countdown messages
  // expected at successive sleeps, and the status of the second start. It also gives the error
  // left at the end, if any, and whether a code was ever shown.
  struct Case {
    const char* name;
    std::string retry_after;
    std::vector<std::string> countdown;
    int second_status;
    std::optional<std::string> error;
    bool code_shown;
  };
  // Each countdown message is this prefix plus the seconds left and "s".
  const std::string prefix = "Couldn't start sign-in: Too many requests, retrying in ";
  // With "3" the countdown shows 3, 2 and 1 s, and the second start gives a code. With no header
  // the wait is 30 s; only its first two steps are checked, and the second start is busy again, so
  // the job ends with the final message.
  const Case cases[] = {
      {"service waits 3 s, then gives a code",
       "3",
       {prefix + "3s", prefix + "2s", prefix + "1s"},
       200,
       std::nullopt,
       true},
      {"no wait given: 30 s, then busy again",
       "",
       {prefix + "30s", prefix + "29s"},
       429,
       "Couldn't start sign-in: Too many requests. Click \"Sign in\" to try again later.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignIn s;
    s.start_sequence({{429, json(nullptr), c.retry_after}, {c.second_status, start_reply(), ""}});
    // Any poll ends the attempt at once, so whether a code was shown can only be seen during the
    // sleeps.
    s.poll_answers({{404, nullptr}});
    std::vector<std::optional<std::string>> shown;
    bool code_shown = false;
    s.on_sleep = [&](int) {
      auto state = s.shared->lock();
      shown.push_back(state->error);
      // Sticky: once a non-empty user code has been seen at any sleep, it stays recorded.
      code_shown = code_shown || (state->sign_in && !state->sign_in->user_code.empty());
    };
    s.run();
    // Exactly two starts: the busy reply is retried once, and never more.
    EXPECT_EQ(s.starts(), 2);
    for (std::size_t i = 0; i < c.countdown.size(); ++i) {
      ASSERT_LT(i, shown.size());
      EXPECT_EQ(shown[i], c.countdown[i]);
      // Each countdown step is a 1-second sleep, so the shown seconds drop by one per step.
      EXPECT_EQ(s.sleeps[i], seconds(1));
    }
    EXPECT_EQ(code_shown, c.code_shown);
    if (c.error) {
      auto state = s.shared->lock();
      EXPECT_EQ(state->error, c.error);
      EXPECT_EQ(state->sign_in, std::nullopt);  // "Sign in" is offered again
    }
  }
}

TEST(KeyringSignInJob, CancelDuringTheCountdownEndsSilentlyWithoutAskingAgain) {
  SignIn s;
  // A single busy answer with a 10 s wait. The cancel lands at the second one-second step, so the
  // second start is never sent and the countdown message is cleared.
  s.start_sequence({{429, json(nullptr), "10"}});
  s.on_sleep = [&](int n) {
    if (n == 2) s.shared->lock()->sign_in.reset();
  };
  s.run();
  EXPECT_EQ(s.starts(), 1);
  EXPECT_EQ(s.sleeps.size(), 2u);
  auto state = s.shared->lock();
  EXPECT_EQ(state->sign_in, std::nullopt);
  EXPECT_EQ(state->error, std::nullopt);  // the countdown went with the attempt
}

}  // namespace
