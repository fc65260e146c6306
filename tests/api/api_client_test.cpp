// ApiClient against a real server on loopback: status rules, headers, limits and redirects.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "api/api_client.h"
#include "api/base_url.h"
#include "api/json_depth.h"
#include "support/test_server.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// The reply cap in bytes, 10 * 1024 * 1024 = 10485760. The tests probe exactly this size and one
// byte more, expect that number in the error text, and use multiples of it to bound the endless
// stream.
constexpr std::uint64_t ten_mib = 10 * 1024 * 1024;

// Arrays nested `depth` deep, the innermost empty.
std::string nested_arrays(std::size_t depth) {
  // Example: depth 3 gives "[[[]]]", 2 * depth characters in all. The status test uses it at
  // max_json_depth, which must parse, and one level deeper, which must not.
  return std::string(depth, '[') + std::string(depth, ']');
}

// Sets both status and body so each handler is one call. The POST test passes "text/html" here and
// still expects JSON bodies back, so post_json reads the body whatever the content type says.
void reply(httplib::Response& res, int status, const std::string& body,
           const char* type = "application/json") {
  res.status = status;
  res.set_content(body, type);
}

// The names of the headers a request carried, lower-cased, without the client's own
// connection management (WinHTTP asks to keep the connection alive; curl says nothing).
std::vector<std::string> sent_header_names(const RecordedRequest& request) {
  // header_names() returns each name lower-cased, so the sets compared below use lower-case
  // spellings even where a check reads a value by its capitalised name.
  std::vector<std::string> names = request.header_names();
  // std::erase removes every "connection" entry, so the exact header sets compared below do not
  // depend on which transport carried the request.
  std::erase(names, "connection");
  return names;
}

// The auto parameter makes this a template over any variant result that can hold an ApiError: from
// get_json, post_json or download.
const ApiError& error_of(const auto& result) {
  // Static, so the returned reference stays valid after the call. A result that unexpectedly holds
  // a value then gives a readable mismatch instead of std::bad_variant_access.
  static const ApiError none = ApiError::server("<no error>");
  const ApiError* e = std::get_if<ApiError>(&result);
  return e != nullptr ? *e : none;
}

// The host argument is fixed here so the expected texts are literal. The last check calls
// display_text without it and builds its expectation from site_host().
TEST(ApiError, DisplayTexts) {
  struct Case {
    ApiError error;
    std::string text;
  } cases[] = {
      {ApiError::not_signed_in(), "Not signed in any more. Sign in again"},
      {ApiError::email_not_verified(), "Verify your email on example.org:8443 first"},
      {ApiError::rate_limited(42), "Too many requests, retrying in 42s"},
      {ApiError::unsupported_save(), "Unsupported or damaged save"},
      {ApiError::server("HTTP 500 "), "Server: HTTP 500 "},
      {ApiError::network("Connection refused"), "Network: Connection refused"},
      {ApiError::file("unexpected end of file"), "File: unexpected end of file"},
      {ApiError::proxy_sign_in(),
       "The network's proxy asks for a sign-in that Kestrow cannot give"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(display_text(c.error, "example.org:8443"), c.text);
  EXPECT_EQ(display_text(ApiError::email_not_verified()),
            "Verify your email on " + site_host() + " first");
}

// Example: repeated("ab", 3) is "ababab". reserve sizes the buffer once for the cases that repeat
// a piece a thousand times.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

// The cap counts characters, not bytes: 300 are kept whole, and 301 become 299 plus the ellipsis,
// still 300. "mixed" is "a" plus 298 two-byte characters plus the ellipsis, again 300. 2000 stray
// bytes are read as characters of four bytes, giving 299 * 4 = 1196 bytes plus the ellipsis.
TEST(ApiError, KeptTextsAreCutToThreeHundredCharactersBetweenCharacters) {
  const std::string ellipsis = "\u2026";
  struct Case {
    const char* name;
    std::string text;
    std::string kept;
  } cases[] = {
      {"short", "Server: HTTP 500 busy", "Server: HTTP 500 busy"},
      {"300 ASCII", std::string(300, 'a'), std::string(300, 'a')},
      {"301 ASCII", std::string(301, 'a'), std::string(299, 'a') + ellipsis},
      // Three bytes each: a cut by bytes would split one.
      {"300 marks", repeated("\u2714", 300), repeated("\u2714", 300)},
      {"301 marks", repeated("\u2714", 301), repeated("\u2714", 299) + ellipsis},
      {"four-byte characters", repeated("\U0001F600", 1000),
       repeated("\U0001F600", 299) + ellipsis},
      {"mixed", "a" + repeated("\u00E9", 400), "a" + repeated("\u00E9", 298) + ellipsis},
      // Stray continuation bytes make a character of at most four, so that broken text is
      // bounded as well.
      {"stray bytes", std::string(2000, '\x80'), std::string(299 * 4, '\x80') + ellipsis},
      {"ten mebibytes", std::string(10 << 20, 'x'), std::string(299, 'x') + ellipsis},
  };
  // Streaming the case name attaches it to a failure message, so a mismatch shows which row broke.
  for (const Case& c : cases)
    EXPECT_EQ(kept_error_text(c.text), c.kept) << c.name;
}

// The host keeps its port but drops the scheme, user and password, path, query and fragment. An
// address without a scheme, or an empty one, gives an empty host.
TEST(ApiError, SiteHostIsTheHostOfTheAddress) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://kestrow.app", "kestrow.app"},
      {"https://kestrow.app/", "kestrow.app"},
      {"http://127.0.0.1:8080", "127.0.0.1:8080"},
      {"https://user:pw@kestrow.app/x?y#z", "kestrow.app"},
      {"kestrow.app", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host_of_url(c.url), c.host) << c.url;
  // site_host() takes no argument and must yield a host, so the display text that names the site
  // never reads "on  first".
  EXPECT_FALSE(site_host().empty());
}

TEST(ApiClient, TrailingSlashesOfTheBaseAreRemoved) {
  TestServer server;
  server.on("GET", "/api/v1/me", [](const RecordedRequest&, httplib::Response& res) {
    reply(res, 200, R"({"username":"ana"})");
  });
  // Declared as std::string, not const char*, so server.url() + suffix concatenates. Every suffix
  // of slashes must strip back to the bare server address.
  for (const std::string suffix : {"", "/", "//", "///"}) {
    ApiClient client(server.url() + suffix);
    EXPECT_EQ(client.base_url(), server.url());
    auto result = client.get_json("/api/v1/me");
    ASSERT_TRUE(std::holds_alternative<json>(result)) << suffix;
    EXPECT_EQ(std::get<json>(result)["username"], "ana");
  }
  // No request path may start with a double slash: a stripped base plus "/api/v1/me" must arrive
  // unchanged each time.
  for (const RecordedRequest& r : server.requests())
    EXPECT_EQ(r.path, "/api/v1/me");
  // An empty base, or one made only of slashes, strips to empty; such a client reaches nothing
  // (see the transport test).
  EXPECT_EQ(ApiClient("").base_url(), "");
  EXPECT_EQ(ApiClient("////").base_url(), "");
}

// A 200 with JSON is a value; 401 and 403 both read as signed out, whatever the body says. Any
// other status, 202 included, is a server error named by its code, and bad or too-deep JSON on a
// 200 is a server error too.
TEST(ApiClient, GetJsonStatusRules) {
  struct Case {
    int status;
    std::string body;
    std::string expected;  // "" for a value
  } cases[] = {
      {200, R"({"a":[1,2]})", ""},
      {200, "hello", "Server: [json.exception.parse_error.101]"},
      {200, "", "Server: [json.exception.parse_error.101]"},
      {200, std::string(1000, '[') + std::string(1000, ']'), "Server: reply nested too deeply"},
      {200, nested_arrays(max_json_depth), ""},
      {200, nested_arrays(max_json_depth + 1), "Server: reply nested too deeply"},
      {401, R"({"error":"bad token"})", "Not signed in any more. Sign in again"},
      {403, R"({"error":"email_not_verified"})", "Not signed in any more. Sign in again"},
      {404, "<html>missing</html>", "Server: HTTP 404"},
      {500, R"({"error":"boom"})", "Server: HTTP 500"},
      {202, "{}", "Server: HTTP 202"},
  };
  for (const Case& c : cases) {
    // A fresh server per case, so its handler, which captures c by reference, can only ever answer
    // with this case's status and body.
    TestServer server;
    server.on("GET", "/x", [&](const RecordedRequest&, httplib::Response& res) {
      reply(res, c.status, c.body);
    });
    ApiClient client(server.url());
    auto result = client.get_json("/x");
    if (c.expected.empty()) {
      ASSERT_TRUE(std::holds_alternative<json>(result)) << c.status;
      // The value is compared with the parsed body, so it must come through whole, not merely as
      // some JSON.
      EXPECT_EQ(std::get<json>(result), json::parse(c.body));
    } else {
      ASSERT_TRUE(std::holds_alternative<ApiError>(result)) << c.status << " " << c.body;
      // A status gives exactly its text; a body that is not JSON carries the parser's words.
      if (c.expected.starts_with("Server: [json")) {
        EXPECT_THAT(display_text(error_of(result)), StartsWith(c.expected)) << c.status;
      } else {
        EXPECT_EQ(display_text(error_of(result)), c.expected) << c.status;
      }
    }
  }
}

// Unlike get_json, post_json turns no status into an error: it returns status and body. A body
// that is empty or not JSON becomes a null value rather than a parse failure.
TEST(ApiClient, PostJsonReturnsEveryStatusWithALenientBody) {
  struct Case {
    int status;
    std::string body;
    json expected;
  } cases[] = {
      {200, R"({"token":"t"})", json{{"token", "t"}}},       {202, "", json()},
      {404, R"({"error":"gone"})", json{{"error", "gone"}}}, {429, "slow down", json()},
      {500, "<html><body>oops</body></html>", json()},
  };
  for (const Case& c : cases) {
    TestServer server;
    server.on("POST", "/api/v1/device/poll", [&](const RecordedRequest&, httplib::Response& res) {
      reply(res, c.status, c.body, "text/html");
    });
    ApiClient client(server.url());
    auto result = client.post_json("/api/v1/device/poll", json{{"device_code", "d"}});
    ASSERT_TRUE(std::holds_alternative<JsonReply>(result)) << c.status;
    EXPECT_EQ(std::get<JsonReply>(result).status, c.status);
    EXPECT_EQ(std::get<JsonReply>(result).body, c.expected) << c.status;
  }
}

TEST(ApiClient, SendsOnlyTheNamedHeadersAndTheTokenOnlyOnReads) {
  TestServer server;
  server.on("GET", "/api/v1/me",
            [](const RecordedRequest&, httplib::Response& res) { reply(res, 200, "{}"); });
  server.on("POST", "/api/v1/device/start",
            [](const RecordedRequest&, httplib::Response& res) { reply(res, 200, "{}"); });
  // The client holds a token; only the GET below may carry it.
  ApiClient client(server.url(), "secret-token");
  ASSERT_TRUE(std::holds_alternative<json>(client.get_json("/api/v1/me")));
  // A body over a megabyte is where curl would otherwise start asking "Expect: 100-continue".
  const std::string long_name(2 * 1024 * 1024, 'n');
  ASSERT_TRUE(std::holds_alternative<JsonReply>(
      client.post_json("/api/v1/device/start", json{{"device_name", "PC \"1\""}})));
  ASSERT_TRUE(std::holds_alternative<JsonReply>(
      client.post_json("/api/v1/device/start", json{{"device_name", long_name}})));

  const auto requests = server.requests();
  // Exactly three requests arrived, so neither POST was retried or split in two by the client.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_THAT(sent_header_names(requests[0]),
              UnorderedElementsAre("host", "accept", "authorization"));
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret-token");
  // Both POSTs, the short one and the two-megabyte one, carry the same four headers: no
  // Authorization, and no "Expect: 100-continue" for the large body.
  for (int i : {1, 2}) {
    EXPECT_THAT(sent_header_names(requests[i]),
                UnorderedElementsAre("host", "accept", "content-type", "content-length"));
    EXPECT_EQ(requests[i].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[i].header("Content-Length"), std::to_string(requests[i].body.size()));
  }
  // The quotes inside the device name arrive escaped, so the body is valid JSON.
  EXPECT_EQ(requests[1].body, R"({"device_name":"PC \"1\""})");
  // The 18 extra bytes are the 16 characters of {"device_name":" and the 2 of "} around the name.
  EXPECT_EQ(requests[2].body.size(), long_name.size() + 18);
}

TEST(ApiClient, ReplyBodyIsCappedAtTenMebibytes) {
  for (const std::uint64_t size : {ten_mib, ten_mib + 1}) {
    TestServer server;
    server.on("GET", "/big", [&](const RecordedRequest&, httplib::Response& res) {
      // The body is size - 1 spaces plus "7", so its length is exactly size. Leading whitespace is
      // valid JSON, so a body that is not cut off parses to 7.
      reply(res, 200, std::string(size - 1, ' ') + "7");
    });
    ApiClient client(server.url());
    auto result = client.get_json("/big");
    if (size == ten_mib) {
      ASSERT_TRUE(std::holds_alternative<json>(result));
      EXPECT_EQ(std::get<json>(result), json(7));
    } else {
      // One byte over the cap is a network error, not a server one, and its text names the limit
      // 10485760.
      EXPECT_EQ(error_of(result).kind, ApiErrorKind::Network);
      EXPECT_THAT(error_of(result).text, HasSubstr("10485760"));
    }
  }
}

TEST(ApiClient, AnEndlessReplyIsCutOffWhileItStreams) {
  TestServer server;
  // Atomic because the provider runs on the server's thread while the test reads the count
  // afterwards.
  std::atomic<std::uint64_t> served{0};
  server.on("GET", "/endless", [&](const RecordedRequest&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      // Static, so the 64 KiB block is built once and not on every call of the provider.
      static const std::string block(64 * 1024, ' ');
      // 512 * ten_mib is 5 GiB: it ends the stream even if the client never stops reading, so the
      // test cannot run forever.
      if (served > 512 * ten_mib) return false;  // a safety stop far beyond the cap
      served += block.size();
      return sink.write(block.data(), block.size());
    });
  });
  ApiClient client(server.url());
  auto got = client.get_json("/endless");
  // The client must give up with a network error once the cap is passed mid-stream, rather than
  // waiting for a body that never ends.
  EXPECT_EQ(error_of(got).kind, ApiErrorKind::Network);
  // The server could write only what fits in the socket buffers after the client stopped.
  EXPECT_LT(served.load(), 2 * ten_mib + 16 * 1024 * 1024);
}

TEST(ApiClient, TransportFailuresAreNetworkErrors) {
  // The server is destroyed at the end of the block, so connecting to its port afterwards is
  // expected to fail.
  int closed_port = 0;
  {
    TestServer gone;
    closed_port = gone.port();
  }
  // Both kinds of request turn a refused connection into a network error; post_json does so too,
  // despite returning every status it gets.
  ApiClient refused("http://127.0.0.1:" + std::to_string(closed_port));
  EXPECT_EQ(error_of(refused.get_json("/api/v1/me")).kind, ApiErrorKind::Network);
  EXPECT_EQ(error_of(refused.post_json("/api/v1/device/start", json::object())).kind,
            ApiErrorKind::Network);

  // An empty base gives a network error, not a crash or a server error.
  ApiClient empty("");
  EXPECT_EQ(error_of(empty.get_json("/api/v1/me")).kind, ApiErrorKind::Network);

  TestServer server;
  server.on("GET", "/dropped", [](const RecordedRequest&, httplib::Response& res) {
    // Announces 1000 bytes, sends 10 and hangs up.
    res.set_content_provider(1000, "application/json",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               // The provider is called again at later offsets; only the first
                               // call writes.
                               if (offset > 0) return false;
                               sink.write("[1,2,3,4,5", 10);
                               return false;
                             });
  });
  ApiClient client(server.url());
  // Ten bytes of an announced 1000 is a network error, not a JSON parse error on the short body.
  EXPECT_EQ(error_of(client.get_json("/dropped")).kind, ApiErrorKind::Network);
}

TEST(ApiClient, TheTimeLimitCoversTheWholeRequest) {
  TestServer server;
  Gate gate;
  server.on("GET", "/slow", [&](const RecordedRequest&, httplib::Response& res) {
    gate.wait(std::chrono::seconds(10));
    reply(res, 200, "{}");
  });
  // The first setting is the limit for the whole request, 300 ms here; no cancel flag is given.
  ApiClient client(server.url(), std::nullopt,
                   HttpSettings{std::chrono::milliseconds(300), nullptr});
  const auto started = std::chrono::steady_clock::now();
  auto result = client.get_json("/slow");
  const auto took = std::chrono::steady_clock::now() - started;
  // The handler is released only after the timing is taken, so the server thread can finish and
  // shut down.
  gate.open();
  EXPECT_EQ(error_of(result).kind, ApiErrorKind::Network);
  // The handler holds the reply for up to 10 s, so finishing under 5 s shows the limit also covers
  // waiting for the reply, not only connecting.
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(ApiClient, TheCancelFlagEndsARequestInFlight) {
  TestServer server;
  Gate gate;
  std::mutex mutex;
  std::condition_variable changed;
  // Set under the mutex by the handler. The closer waits on it, so the flag is raised only once
  // the request has reached the server.
  bool arrived = false;
  server.on("GET", "/held", [&](const RecordedRequest&, httplib::Response& res) {
    {
      std::lock_guard lock(mutex);
      arrived = true;
    }
    changed.notify_all();
    // Answers only when the test lets go, long after a working cancel has ended the request.
    gate.wait(std::chrono::seconds(60));
    reply(res, 200, "{}");
  });
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  ApiClient client(server.url(), std::nullopt, HttpSettings{std::chrono::seconds(120), cancel});
  // Raising the flag from another thread while get_json blocks shows the cancel is checked during
  // the transfer, not only at its start.
  std::thread closer([&] {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return arrived; });
    *cancel = true;
  });
  auto result = client.get_json("/held");
  // Opening the gate after the result lets the held handler answer and return, so the server can
  // stop.
  gate.open();
  closer.join();
  EXPECT_EQ(error_of(result).kind, ApiErrorKind::Network);

  // Raised before a request: nothing is sent.
  EXPECT_EQ(error_of(client.get_json("/held")).kind, ApiErrorKind::Network);
  // Only the first request reached the server; the second ended before anything was sent because
  // the flag stays raised.
  EXPECT_EQ(server.requests().size(), 1u);
}

// Two servers on loopback are two origins (the port differs), as "localhost" and "127.0.0.1" are.
TEST(ApiClient, RedirectsKeepTheTokenAndApiCallsOnTheServiceOrigin) {
  // home and other differ only in port, so they are different origins.
  TestServer home;
  TestServer other;
  const std::string home_port = std::to_string(home.port());
  auto redirect_to = [](std::string location, int status = 302) {
    return [location, status](const RecordedRequest&, httplib::Response& res) {
      res.status = status;
      res.set_header("Location", location);
    };
  };
  auto ok = [](const RecordedRequest&, httplib::Response& res) { reply(res, 200, "{}"); };
  // Another site does not know the token: it refuses whatever reaches it.
  auto refuse = [](const RecordedRequest&, httplib::Response& res) { reply(res, 401, "{}"); };
  // The relative "final" resolves against /api/v1/same to /api/v1/final on the same origin, so the
  // redirect is followed with the token.
  home.on("GET", "/api/v1/same", redirect_to("final"));
  home.on("GET", "/api/v1/final", ok);
  home.on("GET", "/api/v1/to-other-port", redirect_to(other.url() + "/api/v1/me"));
  home.on("GET", "/api/v1/to-other-host",
          redirect_to("http://localhost:" + home_port + "/api/v1/final"));
  // 307 keeps method and body, so following it would post the save to the other origin with the
  // token; the client refuses instead.
  home.on("POST", "/api/v1/saves/parse", redirect_to(other.url() + "/api/v1/saves/parse", 307));
  other.on("GET", "/api/v1/me", refuse);
  other.on("POST", "/api/v1/saves/parse", refuse);

  ApiClient client(home.url(), "secret-token");
  EXPECT_TRUE(std::holds_alternative<json>(client.get_json("/api/v1/same")));
  const std::string elsewhere = "Network: the service redirected to another site";
  for (const char* path : {"/api/v1/to-other-port", "/api/v1/to-other-host"}) {
    EXPECT_EQ(display_text(error_of(client.get_json(path))), elsewhere) << path;
  }
  EXPECT_EQ(
      display_text(error_of(client.post_authorised("/api/v1/saves/parse", "text/plain", "x"))),
      elsewhere);
  // A client without the token is held to the same origin.
  ApiClient anonymous(home.url());
  // The anonymous client is refused the same way, so the origin rule does not depend on holding a
  // token.
  EXPECT_EQ(display_text(error_of(anonymous.post_json("/api/v1/saves/parse", json::object()))),
            elsewhere);

  // The streamed path is read only when the check fails, that is, when the list has an entry.
  EXPECT_TRUE(other.requests().empty()) << other.requests().front().path;
  std::vector<std::pair<std::string, std::string>> seen;  // path, Authorization
  for (const auto& r : home.requests())
    seen.emplace_back(r.path, r.header("Authorization"));
  // Six requests are expected in order: each refused redirect is recorded once at home, the
  // followed one twice, and only the anonymous client's request lacks Authorization.
  const std::string bearer = "Bearer secret-token";
  using Seen = std::pair<std::string, std::string>;
  EXPECT_THAT(
      seen,
      ElementsAre(Seen{"/api/v1/same", bearer}, Seen{"/api/v1/final", bearer},
                  Seen{"/api/v1/to-other-port", bearer}, Seen{"/api/v1/to-other-host", bearer},
                  Seen{"/api/v1/saves/parse", bearer}, Seen{"/api/v1/saves/parse", ""}));
}

// The installer download may follow the service within its origin; to another site only over
// https, which a server on loopback does not speak, so here it ends before reaching it.
TEST(ApiClient, ADownloadFollowsRedirectsWithinTheServiceOnly) {
  TestServer home;
  TestServer other;
  home.on("GET", "/dl/latest", [](const RecordedRequest&, httplib::Response& res) {
    res.status = 302;
    // "./v2/../setup.exe" resolves against /dl/latest to /dl/setup.exe, so dot segments must be
    // resolved before the redirect is followed.
    res.set_header("Location", "./v2/../setup.exe");
  });
  home.on("GET", "/dl/setup.exe", [](const RecordedRequest&, httplib::Response& res) {
    reply(res, 200, "installer", "application/octet-stream");
  });
  home.on("GET", "/dl/elsewhere", [&other](const RecordedRequest&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", other.url() + "/dl/setup.exe");
  });
  other.on("GET", "/dl/setup.exe", [](const RecordedRequest&, httplib::Response& res) {
    reply(res, 200, "someone else's", "application/octet-stream");
  });
  ApiClient client(home.url(), "secret-token");
  // The second argument is the largest body accepted; the 9-byte "installer" fits within 100.
  const auto followed = client.download(home.url() + "/dl/latest", 100);
  ASSERT_TRUE(std::holds_alternative<std::string>(followed)) << display_text(error_of(followed));
  EXPECT_EQ(std::get<std::string>(followed), "installer");
  // A redirect to another origin over plain http gives this fixed text, and the other server is
  // never reached.
  EXPECT_EQ(display_text(error_of(client.download(home.url() + "/dl/elsewhere", 100))),
            "Network: redirect to another site without https");
  EXPECT_TRUE(other.requests().empty());
  // No download request carries the token, though this client holds one.
  for (const auto& r : home.requests())
    EXPECT_FALSE(r.has_header("Authorization")) << r.path;
}

TEST(ApiClient, RedirectLimitsAndTargets) {
  TestServer server;
  server.on("GET", "/loop", [](const RecordedRequest&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/loop");
  });
  // Registers /hop0 to /hop11. Each hop above 0 answers 301 to the one below it, so /hopN needs N
  // redirects to reach the JSON at /hop0.
  for (int i = 0; i <= 11; ++i) {
    server.on("GET", "/hop" + std::to_string(i),
              [i](const RecordedRequest&, httplib::Response& res) {
                if (i == 0) return reply(res, 200, R"({"done":true})");
                res.status = 301;
                res.set_header("Location", "/hop" + std::to_string(i - 1));
              });
  }
  server.on("GET", "/ftp", [](const RecordedRequest&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "ftp://127.0.0.1/file");
  });
  server.on("POST", "/moved", [](const RecordedRequest&, httplib::Response& res) {
    res.status = 303;
    res.set_header("Location", "/result");
  });
  server.on("GET", "/result", [](const RecordedRequest&, httplib::Response& res) {
    reply(res, 200, R"({"seen":"get"})");
  });
  ApiClient client(server.url());
  // A loop ends in a network error once the redirect limit is reached.
  EXPECT_EQ(error_of(client.get_json("/loop")).kind, ApiErrorKind::Network);
  // Ten redirects are followed; /hop11 needs eleven and fails, so the limit is ten.
  EXPECT_TRUE(std::holds_alternative<json>(client.get_json("/hop10")));  // ten redirects
  EXPECT_EQ(error_of(client.get_json("/hop11")).kind, ApiErrorKind::Network);
  EXPECT_EQ(error_of(client.get_json("/ftp")).kind, ApiErrorKind::Network);
  // A 303 after a POST is followed as a GET to /result, which answers the JSON seen below.
  auto moved = client.post_json("/moved", json{{"a", 1}});
  ASSERT_TRUE(std::holds_alternative<JsonReply>(moved));
  EXPECT_EQ(std::get<JsonReply>(moved).body, json({{"seen", "get"}}));
  const auto requests = server.requests();
  // Eleven requests reach /loop: the first plus ten followed redirects; the eleventh redirect is
  // refused.
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const RecordedRequest& r) { return r.path == "/loop"; }),
            11);
  // The last request is the GET to /result; it carries no Content-Type because the POST body was
  // dropped when the 303 was followed.
  EXPECT_FALSE(requests.back().has_header("Content-Type"));
}

TEST(ApiClient, DownloadSendsNoHeadersAndKeepsItsOwnLimit) {
  TestServer server;
  server.on("GET", "/dl/setup.exe", [](const RecordedRequest&, httplib::Response& res) {
    reply(res, 200, std::string(5000, 'x'), "application/octet-stream");
  });
  ApiClient client(server.url(), "secret-token");
  // A limit equal to the body size, 5000, is accepted.
  auto got = client.download(server.url() + "/dl/setup.exe", 5000);
  ASSERT_TRUE(std::holds_alternative<std::string>(got));
  EXPECT_EQ(std::get<std::string>(got).size(), 5000u);
  // A download sends only Host: no Accept and no Authorization, though the client holds a token.
  EXPECT_THAT(sent_header_names(server.requests().back()), ElementsAre("host"));
  // One byte under the body size is a network error, like the cap on API replies.
  EXPECT_EQ(error_of(client.download(server.url() + "/dl/setup.exe", 4999)).kind,
            ApiErrorKind::Network);
  // A missing download is a server error named by its status, not a network error.
  EXPECT_EQ(display_text(error_of(client.download(server.url() + "/dl/none.exe", 5000))),
            "Server: HTTP 404");
}

}  // namespace
