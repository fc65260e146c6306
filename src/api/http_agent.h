#pragma once
// The HTTP client under ApiClient. It sends exactly the headers it is given (plus what HTTP itself
// needs: Host and Content-Length), follows redirects itself so that it decides what travels
// where, and never holds more of a reply than the caller allows.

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
  // Sent as "Authorization: Bearer ..." to the origin of `url` only; a redirect to another
  // scheme, host or port drops it for the rest of the request.
  std::optional<std::string> bearer_token;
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
};

struct HttpSettings {
  std::chrono::milliseconds time_limit{60'000};  // the whole request, redirects included
  int max_redirects = 10;
  // When set and true, a transfer in flight ends at once (the program is closing).
  std::shared_ptr<const std::atomic<bool>> cancel;
};

// True when two header names are the same without regard to ASCII letter case.
bool header_name_equals(std::string_view a, std::string_view b);

// True when both addresses have the same scheme, host and port (default ports filled in).
bool same_origin(std::string_view a, std::string_view b);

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
