// The HTTP agent's own costs: what the program carries before it sends anything.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <variant>

#include "api/api_client.h"
#include "api/http_agent.h"
#include "support/test_server.h"

namespace {

// True when libcurl is mapped into this process.
bool curl_is_loaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/libcurl") != std::string::npos) return true;
  }
  return false;
}

TEST(HttpAgent, LibcurlJoinsTheProcessWithTheFirstRequest) {
  // A fresh process that runs this test alone, so that no other test has sent a request yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestServer server;
        server.on("GET", "/ping",
                  [](const RecordedRequest&, httplib::Response& res) { res.status = 204; });
        const bool at_start = curl_is_loaded();
        HttpAgent agent;
        const bool with_agent = curl_is_loaded();
        HttpRequest request;
        request.url = server.url() + "/ping";
        const auto reply = agent.send(request);
        const auto* answered = std::get_if<HttpReply>(&reply);
        std::fprintf(stderr, "at start %d, with an agent %d, answered %d, after the request %d\n",
                     at_start, with_agent, answered != nullptr ? answered->status : 0,
                     curl_is_loaded());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "at start 0, with an agent 0, answered 204, after the request 1");
}

// A reply's head is bounded as its body is: past 100 header lines or 64 KiB of them the reply is
// a network error, whatever the server goes on sending.
TEST(HttpAgent, AReplyWithTooManyOrTooLongHeadersIsANetworkError) {
  TestServer server;
  // The server adds a handful of its own (length, type, connection) to those given here.
  const struct Case {
    const char* path;
    int lines;
    std::size_t bytes_each;
    bool accepted;
  } cases[] = {
      {"/ninety", 90, 10, true},
      {"/one-hundred-and-one", 101, 10, false},
      {"/one-long", 1, 60 * 1024, true},
      {"/fifty-long", 50, 1400, false},  // 70,000 bytes in lines that are each short
  };
  for (const Case& c : cases) {
    server.on("GET", c.path, [c](const RecordedRequest&, httplib::Response& res) {
      for (int i = 0; i < c.lines; ++i)
        res.set_header("X-Filler-" + std::to_string(i), std::string(c.bytes_each, 'x'));
      res.set_content("{}", "application/json");
    });
  }
  ApiClient client(server.url());
  for (const Case& c : cases) {
    const auto reply = client.get_json(c.path);
    if (c.accepted) {
      EXPECT_TRUE(std::holds_alternative<nlohmann::json>(reply)) << c.path;
    } else {
      const auto* error = std::get_if<ApiError>(&reply);
      ASSERT_NE(error, nullptr) << c.path;
      EXPECT_EQ(error->kind, ApiErrorKind::Network) << c.path;
      EXPECT_NE(error->text.find("reply headers longer than 100 lines"), std::string::npos)
          << error->text;
    }
  }
}

}  // namespace
