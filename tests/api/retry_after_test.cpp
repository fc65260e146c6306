// The service's Retry-After, read as seconds or as an HTTP date, and carried on the errors of the
// calls that get it.

#include <gtest/gtest.h>

#include "api/api_client.h"
#include "api/retry_after.h"
#include "support/test_server.h"

namespace {

// 1994-11-06 08:49:37 UTC, the date HTTP itself uses as its example, in all three of its forms.
constexpr std::uint64_t kExample = 784111777;

TEST(RetryAfter, HttpDatesInEveryFormARecipientMustRead) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> seconds;
  };
  const Case table[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kExample},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kExample},
      {"Sun Nov  6 08:49:37 1994", kExample},
      {"Tue, 29 Feb 2028 00:00:00 GMT", 1835395200},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Mon, 29 Feb 2027 00:00:00 GMT", std::nullopt},
      {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"06 Nov 1994", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : table)
    EXPECT_EQ(http_date_seconds(c.text), c.seconds) << c.text;
}

TEST(RetryAfter, SecondsOrTheTimeUntilADate) {
  struct Case {
    const char* value;
    std::uint64_t now;
    std::optional<std::uint64_t> delay;
  };
  const Case table[] = {
      {"120", 0, 120},
      {"+7", 0, 7},
      {" 30 ", 0, 30},
      {"0", 0, 0},
      {"7s", 0, std::nullopt},
      {"-5", 0, std::nullopt},
      {"1.5", 0, std::nullopt},
      {"99999999999999999999999", 0, std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT", kExample - 600, 600},
      {"Sun, 06 Nov 1994 08:49:37 GMT", kExample, 0},
      {"Sun, 06 Nov 1994 08:49:37 GMT", kExample + 600, 0},
      {"soon", 0, std::nullopt},
  };
  for (const Case& c : table)
    EXPECT_EQ(retry_after_delay(c.value, c.now), c.delay) << c.value;
}

// A date is counted from the reply's own Date, so a computer whose clock is wrong still waits
// what the service meant; without a Date, from the computer's clock.
TEST(RetryAfter, ADateCountsFromTheReplysOwnDate) {
  HttpReply reply{
      503,
      {{"Date", "Sun, 06 Nov 1994 08:39:37 GMT"}, {"Retry-After", "Sun, 06 Nov 1994 08:49:37 GMT"}},
      ""};
  EXPECT_EQ(retry_after_of(reply, 1), 600u);
  reply.headers = {{"Retry-After", "Sun, 06 Nov 1994 08:49:37 GMT"}};
  EXPECT_EQ(retry_after_of(reply, kExample - 60), 60u);
  reply.headers = {{"Date", "yesterday"}, {"Retry-After", "Sun, 06 Nov 1994 08:49:37 GMT"}};
  EXPECT_EQ(retry_after_of(reply, kExample - 5), 5u);
  reply.headers = {};
  EXPECT_EQ(retry_after_of(reply, 0), std::nullopt);
}

// The reads of the account, the saves and the announcement: a 429 or 503 carries what its
// Retry-After asked; other statuses carry nothing.
TEST(RetryAfter, GetJsonCarriesItOn429And503Only) {
  struct Case {
    int status;
    const char* retry_after;
    std::optional<std::uint64_t> carried;
  };
  const Case table[] = {
      {429, "60", 60},
      {503, "600", 600},
      {503, "Sun, 06 Nov 1994 09:49:37 GMT", 3600},
      {503, "later", std::nullopt},
      {500, "60", std::nullopt},
      {404, "60", std::nullopt},
  };
  for (const Case& c : table) {
    for (const char* path : {"/api/v1/me", "/api/v1/saves", "/api/v1/app/latest"}) {
      TestServer server;
      server.on("GET", path, [&](const RecordedRequest&, httplib::Response& res) {
        res.status = c.status;
        res.set_header("Date", "Sun, 06 Nov 1994 08:49:37 GMT");
        res.set_header("Retry-After", c.retry_after);
      });
      ApiClient client(server.url());
      const auto result = client.get_json(path);
      ASSERT_TRUE(std::holds_alternative<ApiError>(result)) << path;
      const ApiError& error = std::get<ApiError>(result);
      EXPECT_EQ(error.retry_after, c.carried) << path << " " << c.status << " " << c.retry_after;
      EXPECT_EQ(error.http_status, c.status);
    }
  }
}

}  // namespace
