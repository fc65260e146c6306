// The HTTP agent's own costs: what the program carries before it sends anything.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <variant>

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

}  // namespace
