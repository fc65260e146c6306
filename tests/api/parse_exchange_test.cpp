// The parse exchange against a real server on loopback with real files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "api/multipart.h"
#include "api/parse_exchange.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Written as the save's modification time and expected back verbatim in every request's file_mtime
// field.
constexpr std::uint64_t save_mtime = 1'700'000'123;

// The letters do not repeat every 26 bytes, so a substring taken at a wrong offset differs: byte 0
// is 'a' and byte 26 is 'b', since 26 * 7 + 26 / 26 = 183 and 183 % 26 = 1.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return bytes;
}

// A save on disk and a service that answers each parse request with the next scripted reply.
struct Exchange {
  // Members are built in declaration order, so dir exists before save is formed from it and server
  // is constructed before client takes server.url().
  TempDir dir;
  std::filesystem::path save = dir / "Career.fm";
  std::string content;
  TestServer server;
  // script[n] answers the nth request, counted from zero; then appends to it.
  std::vector<std::function<void(httplib::Response&)>> script;
  ApiClient client{server.url(), "secret-token"};

  explicit Exchange(std::size_t size) : content(pattern(size)) {
    write_file(save, content, save_mtime);
    server.on("POST", "/api/v1/saves/parse",
              [this](const RecordedRequest&, httplib::Response& res) {
                // Counting this request among those the server has recorded, the first request
                // takes script[0]; once the script runs out, each further request gets a plain
                // 500.
                const std::size_t n = server.requests().size() - 1;
                if (n < script.size()) {
                  script[n](res);
                } else {
                  res.status = 500;
                }
              });
  }
  void then(int status, const std::string& body,
            std::vector<std::pair<std::string, std::string>> headers = {}) {
    // Captures by value because the closure runs long after then returns; the body is labelled
    // application/json even when it is not JSON, which the StatusRules rows rely on.
    script.push_back([=](httplib::Response& res) {
      res.status = status;
      for (const auto& [n, v] : headers)
        res.set_header(n, v);
      res.set_content(body, "application/json");
    });
  }
  std::variant<json, ApiError> run(const ParseMode& mode = parse_mode::Summary{}) {
    return run_parse_exchange(client, save, mode);
  }
  // Returns a marker when no part is named tail, so a failed comparison prints it instead of
  // quietly matching an empty tail.
  std::string tail_of(const RecordedRequest& r) const {
    for (const RecordedPart& p : r.parts) {
      if (p.name == "tail") return p.content;
    }
    return "<no tail>";
  }
};

std::vector<std::string> names_of(const RecordedRequest& r) {
  std::vector<std::string> names;
  for (const RecordedPart& p : r.parts)
    names.push_back(p.name);
  return names;
}

// A successful result maps to a static server error, so comparing it with an expected error fails
// with readable output; the reference points into result or the static, so result must outlive it.
const ApiError& error_of(const std::variant<json, ApiError>& result) {
  static const ApiError none = ApiError::server("<no error>");
  const ApiError* e = std::get_if<ApiError>(&result);
  return e != nullptr ? *e : none;
}

TEST(Multipart, BodyIsWrittenByteForByte) {
  // Delimiter lines are two dashes plus the boundary and the closing one adds two more; the length
  // 5 keeps the NUL and CRLF inside the file part, which goes through unchanged.
  MultipartBody body("----kestrow42");
  body.add_text_part("size", "1000");
  body.add_file_part("tail", "tail.bin", std::string("a\0\r\nb", 5));
  EXPECT_EQ(body.content_type(), "multipart/form-data; boundary=----kestrow42");
  const std::string expected = std::string(
                                   "------kestrow42\r\n"
                                   "Content-Disposition: form-data; name=\"size\"\r\n"
                                   "\r\n"
                                   "1000\r\n"
                                   "------kestrow42\r\n"
                                   "Content-Disposition: form-data; name=\"tail\"; "
                                   "filename=\"tail.bin\"\r\n"
                                   "Content-Type: application/octet-stream\r\n"
                                   "\r\n") +
                               std::string("a\0\r\nb", 5) + "\r\n------kestrow42--\r\n";
  EXPECT_EQ(body.finish(), expected);
  EXPECT_THAT(make_boundary(), MatchesRegex("----kestrow[0-9]+"));
}

// A 1000-byte save is smaller than the first tail length, so the whole file goes as the tail; the
// loop runs summary and full mode through the same checks.
TEST(ParseExchange, FirstRequestCarriesTheFieldsInOrderAndTheWholeSmallFile) {
  for (const bool full : {false, true}) {
    Exchange ex(1000);
    ex.then(200, R"({"status":"ok","result":{"save_id":7}})");
    // The two clock readings bracket the call, so the boundary's digits must fall between them.
    const auto before = std::chrono::system_clock::now();
    const ParseMode mode = full ? ParseMode(parse_mode::Full{true, false}) : parse_mode::Summary{};
    auto result = ex.run(mode);
    const auto after = std::chrono::system_clock::now();
    ASSERT_TRUE(std::holds_alternative<json>(result));
    EXPECT_EQ(std::get<json>(result), json::parse(R"({"status":"ok","result":{"save_id":7}})"));

    const auto requests = ex.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& r = requests[0];
    EXPECT_EQ(r.header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(r.header("Accept"), "application/json");
    // Exactly these five header names in any order, so no other header is sent.
    EXPECT_THAT(r.header_names(),
                ::testing::UnorderedElementsAre("host", "accept", "authorization", "content-type",
                                                "content-length"));

    // The boundary is the clock in nanoseconds at the time of the request.
    const std::string type = r.header("Content-Type");
    ASSERT_THAT(type, MatchesRegex("multipart/form-data; boundary=----kestrow[0-9]+"));
    const std::string boundary = type.substr(type.find('=') + 1);
    // Skips the eleven-character prefix, four dashes and seven letters, to reach the digits.
    const long long ns = std::stoll(boundary.substr(11));
    EXPECT_GE(
        ns,
        std::chrono::duration_cast<std::chrono::nanoseconds>(before.time_since_epoch()).count());
    EXPECT_LE(
        ns, std::chrono::duration_cast<std::chrono::nanoseconds>(after.time_since_epoch()).count());

    // Text fields in the expected order: size, file_mtime, mode, then in full mode the two store
    // flags, here 1 and 0 for Full{true, false}.
    std::vector<std::pair<std::string, std::string>> texts = {
        {"size", "1000"}, {"file_mtime", std::to_string(save_mtime)}};
    texts.emplace_back("mode", full ? "full" : "summary");
    if (full) {
      texts.emplace_back("store_personal", "1");
      texts.emplace_back("store_anonymous", "0");
    }
    ASSERT_EQ(r.parts.size(), texts.size() + 1);
    std::string expected;  // the exact body, written out by hand
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(r.parts[i].name, texts[i].first);
      EXPECT_EQ(r.parts[i].content, texts[i].second);
      EXPECT_EQ(r.parts[i].filename, "");
      // Each text part has no filename and adds its delimiter, disposition line, blank line, value
      // and CRLF to the expected body.
      expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + texts[i].first +
                  "\"\r\n\r\n" + texts[i].second + "\r\n";
    }
    const RecordedPart& tail = r.parts.back();
    EXPECT_EQ(tail.name, "tail");
    EXPECT_EQ(tail.filename, "tail.bin");
    EXPECT_EQ(tail.content_type, "application/octet-stream");
    EXPECT_EQ(tail.content, ex.content);
    expected += "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"tail\"; filename=\"tail.bin\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n" +
                ex.content + "\r\n--" + boundary + "--\r\n";
    // Content-Length must equal the hand-written body's size, which pins all the framing without
    // comparing the raw body.
    EXPECT_EQ(r.header("Content-Length"), std::to_string(expected.size()));
  }
}

// After each need_tail without tail_bytes the tail grows fourfold from 65,536 bytes, capped at the
// file size: for 300,000 bytes the third request would want 1,048,576 and sends all 300,000, and
// the fourth stays there.
TEST(ParseExchange, NeedTailWithoutLengthQuadruplesTheTailUpToTheFileSize) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> tails;
  } cases[] = {
      {5'000'000, {65'536, 262'144, 1'048'576, 4'194'304}},
      {300'000, {65'536, 262'144, 300'000, 300'000}},
  };
  for (const Case& c : cases) {
    Exchange ex(c.size);
    // Three need_tail replies then ok make four requests, one per expected tail length.
    for (int i = 0; i < 3; ++i)
      ex.then(200, R"({"status":"need_tail"})");
    ex.then(200, R"({"status":"ok"})");
    ASSERT_TRUE(std::holds_alternative<json>(ex.run()));
    const auto requests = ex.server.requests();
    ASSERT_EQ(requests.size(), c.tails.size());
    for (std::size_t i = 0; i < c.tails.size(); ++i) {
      // The tail is the file's last tails[i] bytes, e.g. from byte 4,737,856 onward for 262,144 of
      // 5,000,000.
      EXPECT_EQ(ex.tail_of(requests[i]), ex.content.substr(c.size - c.tails[i])) << i;
      EXPECT_EQ(requests[i].parts[0].content, std::to_string(c.size));
      EXPECT_EQ(requests[i].parts[1].content, std::to_string(save_mtime));
    }
  }
}

// Trace: r0 sends only the head; need_ranges adds starts and chunks in r1; need_tail with
// tail_bytes 100 changes only the tail in r2 and keeps the ranges; a second need_ranges replaces
// them in r3; an empty list drops them in r4.
TEST(ParseExchange, ChunksFollowTheLastRangeRequestAndAreNumberedFromZero) {
  Exchange ex(200'000);
  ex.then(200, R"({"status":"need_ranges","ranges":[[100,200],[0,10]]})");
  ex.then(200, R"({"status":"need_tail","tail_bytes":100})");
  ex.then(200, R"({"status":"need_ranges","ranges":[[5,5],[50,"x"],[199990,200000]]})");
  ex.then(200, R"({"status":"need_ranges","ranges":[]})");
  ex.then(200, R"({"status":"ok"})");
  ASSERT_TRUE(std::holds_alternative<json>(ex.run()));
  const auto r = ex.server.requests();
  ASSERT_EQ(r.size(), 5u);
  const std::vector<std::string> head = {"size", "file_mtime", "mode", "tail"};
  EXPECT_THAT(names_of(r[0]), ElementsAreArray(head));
  const auto with_two = std::vector<std::string>{
      "size", "file_mtime", "mode", "tail", "starts[0]", "chunks[0]", "starts[1]", "chunks[1]"};
  EXPECT_THAT(names_of(r[1]), ElementsAreArray(with_two));
  EXPECT_THAT(names_of(r[2]), ElementsAreArray(with_two));  // kept after a need_tail
  for (int i : {1, 2}) {
    EXPECT_EQ(r[i].parts[4].content, "100");
    // Chunk files are named after the range's place in the list, so c0 holds bytes 100 to 199 and
    // c1 bytes 0 to 9.
    EXPECT_EQ(r[i].parts[5].filename, "c0.bin");
    EXPECT_EQ(r[i].parts[5].content, ex.content.substr(100, 100));
    EXPECT_EQ(r[i].parts[6].content, "0");
    EXPECT_EQ(r[i].parts[7].filename, "c1.bin");
    EXPECT_EQ(r[i].parts[7].content, ex.content.substr(0, 10));
  }
  // No tail_bytes had arrived before r1, so its tail keeps the first length, 65,536.
  EXPECT_EQ(ex.tail_of(r[1]).size(), 65'536u);
  EXPECT_EQ(ex.tail_of(r[2]), ex.content.substr(200'000 - 100));
  // An empty range and a non-integer end both give empty chunks; numbering restarts at 0.
  EXPECT_EQ(names_of(r[3]).size(), 4u + 6u);
  // Three ranges give six parts after the four head parts: [5,5] and [50,"x"] send empty chunks,
  // and [199990,200000] sends the last 10 bytes as c2.bin.
  EXPECT_EQ(r[3].parts[4].content, "5");
  EXPECT_EQ(r[3].parts[5].content, "");
  EXPECT_EQ(r[3].parts[6].content, "50");
  EXPECT_EQ(r[3].parts[7].content, "");
  EXPECT_EQ(r[3].parts[8].content, "199990");
  EXPECT_EQ(r[3].parts[9].filename, "c2.bin");
  EXPECT_EQ(r[3].parts[9].content, ex.content.substr(199'990));
  EXPECT_THAT(names_of(r[4]), ElementsAreArray(head));
  EXPECT_EQ(ex.tail_of(r[4]).size(), 100u);  // the tail length stays after need_ranges
}

// Seven need_tail replies are scripted but only six requests go out, so the error comes from the
// round-trip limit and not from the 500 an exhausted script would give.
TEST(ParseExchange, SixRequestsAtMost) {
  Exchange ex(1000);
  for (int i = 0; i < 7; ++i)
    ex.then(200, R"({"status":"need_tail"})");
  EXPECT_EQ(error_of(ex.run()), ApiError::server("too many round trips"));
  EXPECT_EQ(ex.server.requests().size(), 6u);
}

// Each row is one request with no retry: 401 is not_signed_in whatever the body; 403 is
// email_not_verified only for that exact, case-sensitive string, else HTTP 403 plus the text; 422
// is unsupported_save; 429 takes Retry-After or 30; a missing or non-string error leaves the text
// empty; an unparsable 200 gives "null", and an unknown status or non-object body is reported as
// its compact JSON.
TEST(ParseExchange, StatusRules) {
  struct Case {
    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    ApiError expected;
  } cases[] = {
      {401, R"({"error":"bad token"})", {}, with_http_status(ApiError::not_signed_in(), 401)},
      {403,
       R"({"error":"email_not_verified"})",
       {},
       with_http_status(ApiError::email_not_verified(), 403)},
      {403,
       R"({"error":"banned"})",
       {},
       with_http_status(ApiError::server("HTTP 403 banned"), 403)},
      {403,
       R"({"error":"Email_Not_Verified"})",
       {},
       with_http_status(ApiError::server("HTTP 403 Email_Not_Verified"), 403)},
      {422, R"({"error":"unreadable"})", {}, with_http_status(ApiError::unsupported_save(), 422)},
      {429, "{}", {{"Retry-After", "+7"}}, with_http_status(ApiError::rate_limited(7), 429)},
      {429, "{}", {{"Retry-After", "7s"}}, with_http_status(ApiError::rate_limited(30), 429)},
      {429, "not json", {}, with_http_status(ApiError::rate_limited(30), 429)},
      {500, "<html>", {}, with_http_status(ApiError::server("HTTP 500 "), 500)},
      {500, R"({"error":5})", {}, with_http_status(ApiError::server("HTTP 500 "), 500)},
      {404,
       R"({"error":"no route"})",
       {},
       with_http_status(ApiError::server("HTTP 404 no route"), 404)},
      {200, "not json", {}, ApiError::server("null")},
      {200, R"({"status":"OK"})", {}, ApiError::server(R"({"status":"OK"})")},
      {200, R"({"status": 1, "x" : [1, 2]})", {}, ApiError::server(R"({"status":1,"x":[1,2]})")},
      {200, R"(["ok"])", {}, ApiError::server(R"(["ok"])")},
  };
  // Only the non-2xx rows carry the HTTP status in the expected error; the 200 rows expect a plain
  // server error.
  for (const Case& c : cases) {
    Exchange ex(1000);
    ex.then(c.status, c.body, c.headers);
    EXPECT_EQ(error_of(ex.run()), c.expected) << c.status << " " << c.body;
    EXPECT_EQ(ex.server.requests().size(), 1u);
  }
}

// A summary is kept in the cache: one larger than 64 KiB as compact JSON is refused as the
// service's fault; a full sync's reply is not kept and passes whatever its size.
TEST(ParseExchange, ASummaryLargerThanSixtyFourKibibytesIsRefused) {
  // {"pad":"..."} is ten bytes around the padding.
  const auto reply_with_summary_of = [](std::size_t bytes) {
    // Padding of bytes - 10 makes the compact summary exactly bytes long, e.g. 1000 gives 990 x's;
    // the reply is indented, so the limit is measured on the compact result, not on the text sent.
    const json summary = {{"pad", std::string(bytes - 10, 'x')}};
    EXPECT_EQ(summary.dump().size(), bytes);
    return json{{"status", "ok"}, {"result", summary}}.dump(2);
  };
  struct Case {
    std::size_t summary_bytes;
    ParseMode mode;
    bool refused;
  } cases[] = {
      {1000, parse_mode::Summary{}, false},           {65'536, parse_mode::Summary{}, false},
      {65'537, parse_mode::Summary{}, true},          {2 << 20, parse_mode::Summary{}, true},
      {65'537, parse_mode::Full{true, false}, false},
  };
  // The bound is inclusive: 65,536 passes and 65,537 is refused in summary mode, as is 2 << 20,
  // that is 2,097,152; full mode takes 65,537.
  for (const Case& c : cases) {
    Exchange ex(1000);
    ex.then(200, reply_with_summary_of(c.summary_bytes));
    const auto result = ex.run(c.mode);
    if (c.refused) {
      EXPECT_EQ(error_of(result), ApiError::server("summary too large")) << c.summary_bytes;
    } else {
      ASSERT_TRUE(std::holds_alternative<json>(result)) << c.summary_bytes;
      EXPECT_EQ(std::get<json>(result)["result"].dump().size(), c.summary_bytes);
    }
  }
}

// Only ASCII digits with at most one leading plus count, leading zeros allowed, up to UINT64_MAX;
// an absent, empty, negative, fractional, unit-suffixed, overflowing or date-form header falls
// back to 30.
TEST(ParseExchange, RetryAfterParsing) {
  struct Case {
    std::optional<std::string> header;
    std::uint64_t seconds;
  } cases[] = {
      {"7", 7},
      {"+7", 7},
      {"0", 0},
      {"007", 7},
      {"7s", 30},
      {std::nullopt, 30},
      {"", 30},
      {"+", 30},
      {"-1", 30},
      {"++7", 30},
      {"7.5", 30},
      {"1 2", 30},
      {"\xC3\xA9", 30},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", 30},
      {"Wed, 21 Oct 2015 07:28:00 GMT", 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(retry_after_seconds(c.header), c.seconds) << c.header.value_or("<absent>");
  }
}

TEST(ParseExchange, FileProblemsEndTheExchange) {
  {  // A missing save: nothing is sent.
    // A missing save fails with a file error carrying the OS error number, before any request is
    // made.
    Exchange ex(10);
    std::filesystem::remove(ex.save);
    const ApiError e = error_of(ex.run());
    EXPECT_EQ(e.kind, ApiErrorKind::File);
    EXPECT_THAT(e.text, HasSubstr("(os error 2)"));
    EXPECT_TRUE(ex.server.requests().empty());
  }
  {  // A range past the end: nothing more is sent.
    Exchange ex(1000);
    // [990,1001] ends one byte past a 1000-byte save, so the whole second request is dropped even
    // though [0,10] is readable.
    ex.then(200, R"({"status":"need_ranges","ranges":[[0,10],[990,1001]]})");
    EXPECT_EQ(error_of(ex.run()), ApiError::file("unexpected end of file"));
    EXPECT_EQ(ex.server.requests().size(), 1u);
  }
  {  // The save shrinks between two requests.
    Exchange ex(100'000);
    // Shrinks the save to 50,000 bytes while answering the first request; the next tail, up to the
    // 100,000 bytes of the original size, then reads past the new end, so no second request is
    // sent.
    ex.script.push_back([&](httplib::Response& res) {
      std::filesystem::resize_file(ex.save, 50'000);
      res.set_content(R"({"status":"need_tail"})", "application/json");
    });
    EXPECT_EQ(error_of(ex.run()), ApiError::file("unexpected end of file"));
    EXPECT_EQ(ex.server.requests().size(), 1u);
  }
  {  // A folder is not a save.
    TempDir dir;
    // The error comes from the path before any request; only its kind is checked.
    ApiClient client("http://127.0.0.1:1");
    EXPECT_EQ(error_of(run_parse_exchange(client, dir.path(), parse_mode::Summary{})).kind,
              ApiErrorKind::File);
  }
}

// Builds a need_ranges reply with count copies of [0,0], comma-separated.
std::string many_empty_ranges(std::size_t count) {
  std::string reply = R"({"status":"need_ranges","ranges":[)";
  for (std::size_t i = 0; i < count; ++i)
    reply += i == 0 ? "[0,0]" : ",[0,0]";
  return reply + "]}";
}

TEST(ParseExchange, RequestsOverTheMemoryBoundEndBeforeReading) {
  constexpr std::uint64_t mib = 1024 * 1024;
  struct Case {
    std::string reply;
    std::size_t requests;
  } cases[] = {
      {R"({"status":"need_tail","tail_bytes":300000000})", 1},
      {R"({"status":"need_ranges","ranges":[[0,200000000],[0,68500000]]})", 1},
      // Empty ranges cost no file bytes, but each still takes room in the request.
      {many_empty_ranges(600'000), 1},
  };
  for (const Case& c : cases) {
    Exchange ex(1000);
    // A sparse 300 MiB save lets each asked range lie within the file, so the refusal comes from
    // the memory bound, not from end of file: 300,000,000 tail bytes, 268,500,000 range bytes, or
    // 600,000 empty ranges.
    std::filesystem::resize_file(ex.save, 300 * mib);  // sparse
    ex.then(200, c.reply);
    EXPECT_EQ(error_of(ex.run()), ApiError::server("reply asks for too much data"))
        << c.reply.substr(0, 80);
    // Each refusal happens before any reading, so only the first request is sent.
    EXPECT_EQ(ex.server.requests().size(), c.requests);
  }
}

// Busy answers whose Retry-After is at most 120 s are waited for in the exchange, three times at
// most (without a spreading function, exactly what was asked, at least a second); a longer one
// ends the exchange at once, for the caller's backoff.
TEST(ParseExchange, RateLimitRetryWaitsAtMostThreeTimes) {
  // Trace: Retry-After 0 waits the one-second minimum, 120 waits 120 s, a missing header waits the
  // default 30 s, and the fourth busy reply, with three waits used, ends the exchange as
  // rate_limited(5) after four requests.
  Exchange ex(1000);
  ex.then(429, "{}", {{"Retry-After", "0"}});
  ex.then(503, "{}", {{"Retry-After", "120"}});
  ex.then(429, "{}");
  ex.then(429, "{}", {{"Retry-After", "5"}});
  std::vector<std::chrono::milliseconds> waits;
  auto result =
      run_parse_exchange_with_retry(ex.client, ex.save, parse_mode::Summary{},
                                    [&](std::chrono::milliseconds d) { waits.push_back(d); });
  EXPECT_EQ(error_of(result), with_http_status(ApiError::rate_limited(5), 429));
  EXPECT_THAT(waits, ElementsAre(std::chrono::seconds(1), std::chrono::seconds(120),
                                 std::chrono::seconds(30)));
  EXPECT_EQ(ex.server.requests().size(), 4u);

  // 121 s is above the 120 s bound, so the error is returned at once, with no wait and one
  // request.
  Exchange longer(1000);
  longer.then(429, "{}", {{"Retry-After", "121"}});
  waits.clear();
  EXPECT_EQ(error_of(run_parse_exchange_with_retry(
                longer.client, longer.save, parse_mode::Summary{},
                [&](std::chrono::milliseconds d) { waits.push_back(d); })),
            with_http_status(ApiError::rate_limited(121), 429));
  EXPECT_TRUE(waits.empty());
  EXPECT_EQ(longer.server.requests().size(), 1u);

  Exchange down(1000);
  // A date-form Retry-After is taken relative to the reply's Date header, one hour later here,
  // giving retry_after 3600, which is above the bound, so nothing is waited.
  down.then(503, R"({"error":"maintenance"})",
            {{"Date", "Tue, 15 Dec 2026 10:00:00 GMT"},
             {"Retry-After", "Tue, 15 Dec 2026 11:00:00 GMT"}});
  waits.clear();
  ApiError until = with_http_status(ApiError::server("HTTP 503 maintenance"), 503);
  until.retry_after = 3600;
  EXPECT_EQ(error_of(run_parse_exchange_with_retry(
                down.client, down.save, parse_mode::Summary{},
                [&](std::chrono::milliseconds d) { waits.push_back(d); })),
            until);
  EXPECT_TRUE(waits.empty());

  // After one wait the ok reply ends the exchange, so the scripted 401 is never requested.
  Exchange again(1000);
  again.then(429, "{}", {{"Retry-After", "2"}});
  again.then(200, R"({"status":"ok","result":{}})");
  again.then(401, "{}");
  waits.clear();
  auto ok = run_parse_exchange_with_retry(again.client, again.save, parse_mode::Full{false, true},
                                          [&](std::chrono::milliseconds d) { waits.push_back(d); });
  ASSERT_TRUE(std::holds_alternative<json>(ok));
  EXPECT_THAT(waits, ElementsAre(std::chrono::seconds(2)));

  Exchange other(1000);
  other.then(401, "{}");
  waits.clear();
  EXPECT_EQ(error_of(run_parse_exchange_with_retry(
                other.client, other.save, parse_mode::Summary{},
                [&](std::chrono::milliseconds d) { waits.push_back(d); })),
            with_http_status(ApiError::not_signed_in(), 401));
  EXPECT_TRUE(waits.empty());
}

// An empty or reversed range gives no bytes even when it starts past the file, as 5000..10 does;
// any range whose end passes 1000 is a file error, 0..UINT64_MAX included.
TEST(ReadRange, ReadsExactlyTheRangeOrFails) {
  TempDir dir;
  const std::string content = pattern(1000);
  write_file(dir / "s.fm", content);
  auto opened = platform::ReadOnlyFile::open(dir / "s.fm");
  ASSERT_TRUE(std::holds_alternative<platform::ReadOnlyFile>(opened));
  const auto& file = std::get<platform::ReadOnlyFile>(opened);
  struct Case {
    std::uint64_t start, end;
    std::optional<std::string> bytes;  // absent: a file error
  } cases[] = {
      {0, 1000, content},
      {990, 1000, content.substr(990)},
      {10, 10, ""},
      {20, 10, ""},
      {5000, 10, ""},
      {999, 1001, std::nullopt},
      {1000, 1001, std::nullopt},
      {0, UINT64_MAX, std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = read_range(file, c.start, c.end);
    if (c.bytes) {
      ASSERT_TRUE(std::holds_alternative<std::string>(got)) << c.start << ".." << c.end;
      EXPECT_EQ(std::get<std::string>(got), *c.bytes);
    } else {
      ASSERT_TRUE(std::holds_alternative<ApiError>(got)) << c.start << ".." << c.end;
      EXPECT_EQ(std::get<ApiError>(got), ApiError::file("unexpected end of file"));
    }
  }
}

}  // namespace
