#pragma once
// The HTTP client under ApiClient. It sends exactly the headers it is given (plus what HTTP itself
// needs: Host and Content-Length), follows redirects itself, each as the redirect rule decides
// (api/redirect_rule.h), and never holds more of a reply than the caller allows.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct HttpHeader {
  std::string name;
  std::string value;
  bool operator==(const HttpHeader&) const = default;
};

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<HttpHeader> headers;
  // Sent as "Authorization: Bearer ..." to `url`, whose origin is the service's, and after a
  // redirect only where the redirect rule allows it.
  std::optional<std::string> bearer_token;
  // An API call is never followed to another origin; any other request (the installer download)
  // may be, over https and without the token.
  bool api_call = true;
  std::string_view body;  // POST only: sent whole, its length announced
  std::uint64_t max_reply_bytes = 10 * 1024 * 1024;
};

struct HttpReply {
  std::uint16_t status = 0;
  std::vector<HttpHeader> headers;  // of the final response, in arrival order
  std::string body;

  // The first header of that name (compared without regard to case).
  std::optional<std::string> header(std::string_view name) const;
};

// A transport failure, a reply over the limit, or a redirect that is not followed; the text is
// the HTTP client's own description.
struct HttpFailure {
  std::string text;
  // The status a proxy refused to open a tunnel to the service with (407: it wants a sign-in);
  // 0 when no proxy answered.
  int proxy_status = 0;
};

struct HttpSettings {
  std::chrono::milliseconds time_limit{60'000};  // the whole request, redirects included
  // When set and true, a transfer in flight ends at once (the program is closing).
  std::shared_ptr<const std::atomic<bool>> cancel;
};

// True when two header names are the same without regard to ASCII letter case.
bool header_name_equals(std::string_view a, std::string_view b);

// A reply's header line ("Name: value", spaces around both trimmed); absent for a line without a
// colon, such as the status line.
std::optional<HttpHeader> parse_header_line(std::string_view line);

// One leg of a request: where it goes and what it carries. The first is the request itself; a
// redirect makes the next, as the redirect rule decides.
struct HttpHop {
  std::string url;
  std::string method;
  std::string_view body;
  std::vector<HttpHeader> headers;
  bool with_token = false;  // send the request's bearer token on this leg
  int redirects = 0;        // redirects followed before this leg

  static HttpHop first(const HttpRequest& request);
};

// The leg after `hop` was answered with `status` and `location`: nothing when the answer is not
// a redirect to follow (the reply is the request's), else the next leg, or the failure that ends
// the request when the redirect rule refuses it.
std::optional<std::variant<HttpHop, HttpFailure>> next_hop(
    const HttpRequest& request, const HttpHop& hop, int status,
    const std::optional<std::string>& location);

class HttpAgent {
 public:
  explicit HttpAgent(HttpSettings settings = {});
  ~HttpAgent();
  HttpAgent(HttpAgent&&) noexcept;
  HttpAgent& operator=(HttpAgent&&) noexcept;
  HttpAgent(const HttpAgent&) = delete;
  HttpAgent& operator=(const HttpAgent&) = delete;

  std::variant<HttpReply, HttpFailure> send(const HttpRequest& request);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
