/*
 * Sends the program's requests to the service through one HttpAgent, each with its address,
 * headers, token where wanted and a cap on the reply's size. Every send goes through send_logged,
 * which notes transport failures and failing statuses by method and path only. Each public method
 * then checks for a proxy's 407 first, turns other transport failures into Network, and judges the
 * status in its own way: get_json parses only a 200, post_json hands every status back, download
 * keeps only a 200. Reply bodies pass a bracket-depth scan before the JSON parser sees them.
 */
#include "api/api_client.h"

#include <utility>

#include "api/json_depth.h"
#include "api/retry_after.h"
#include "log/log.h"

namespace {

std::string trim_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  return url;
}

// One pass that counts open brackets outside string literals, skipping escaped characters, so a
// quoted "[" or "\"" never counts. If the limit were 2, "[[[" would return true at its third
// bracket. A stray closer never takes the depth below zero. The scan does not check that the JSON
// is valid; the parser does that afterwards.
bool nested_too_deeply(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_json_depth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// The path of an address, without its query or fragment, which may hold codes.
std::string_view path_of(std::string_view url) {
  const auto scheme = url.find("://");
  const auto start = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (start == std::string_view::npos) return "/";
  url.remove_prefix(start);
  return url.substr(0, url.find_first_of("?#"));
}

// Notes a request that failed in the program's log: its method, path, status and the error's
// text, never its headers or body.
void log_failed_request(const HttpRequest& request, std::uint16_t status, std::string_view text) {
  std::string line = "request failed: " + request.method + " " + std::string(path_of(request.url));
  // A status of 0 stands for a transport failure, which has no status to show.
  if (status != 0) line += " " + std::to_string(status);
  if (!text.empty()) line += ": " + std::string(text);
  log_event(LogLevel::Error, line);
}

// Sends the request; a transport failure, or a status of 400 or more where `logged_status` says
// so, is noted in the log.
std::variant<HttpReply, HttpFailure> send_logged(HttpAgent& agent, const HttpRequest& request,
                                                 bool (*logged_status)(std::uint16_t)) {
  auto sent = agent.send(request);
  if (const auto* failure = std::get_if<HttpFailure>(&sent)) {
    log_failed_request(request, 0, failure->text);
  } else if (const auto& reply = std::get<HttpReply>(sent); logged_status(reply.status)) {
    // The body is parsed here only to find a message for the log; the reply itself is returned
    // untouched.
    auto parsed = parse_reply_json(reply.body);
    std::string text;
    if (const auto* body = std::get_if<nlohmann::json>(&parsed); body && body->is_object()) {
      // The first of these keys that holds a string gives the text. A body that is not a JSON
      // object leaves the text empty.
      for (const char* key : {"error", "message", "detail"}) {
        const auto found = body->find(key);
        if (found != body->end() && found->is_string()) {
          text = found->get<std::string>();
          break;
        }
      }
    }
    log_failed_request(request, reply.status, text);
  }
  return sent;
}

// A proxy that wants a sign-in of its own answers 407, to the request itself or to the tunnel
// that an https request asks it for.
bool proxy_wants_sign_in(const std::variant<HttpReply, HttpFailure>& sent) {
  // A refused tunnel comes back as a transport failure that still carries the proxy's status.
  if (const auto* failure = std::get_if<HttpFailure>(&sent)) return failure->proxy_status == 407;
  return std::get<HttpReply>(sent).status == 407;
}

bool any_failure(std::uint16_t status) {
  return status >= 400;
}

// A device sign-in's "not yet" answers (400) are part of its waiting, not failures.
bool failure_beyond_waiting(std::uint16_t status) {
  // So post_json logs a 401, a 429 or a 5xx, but not a 400.
  return status > 400;
}

}  // namespace

std::variant<nlohmann::json, std::string> parse_reply_json(std::string_view body) {
  // The scan comes first, so a deeply nested body is refused without ever reaching the parser.
  if (nested_too_deeply(body)) return std::string("reply nested too deeply");
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return std::string(e.what());
  }
}

ApiClient::ApiClient(std::string base_url, std::optional<std::string> token, HttpSettings settings)
    : base_url_(trim_trailing_slashes(std::move(base_url))),
      token_(std::move(token)),
      agent_(settings) {}

std::variant<nlohmann::json, ApiError> ApiClient::get_json(std::string_view path) {
  HttpRequest request;
  request.method = "GET";
  // The path is appended as given, with no separator added.
  request.url = base_url_ + std::string(path);
  request.headers = {{"Accept", "application/json"}};
  request.bearer_token = token_;
  request.max_reply_bytes = max_api_reply_bytes;
  auto sent = send_logged(agent_, request, any_failure);
  // The proxy check comes before the failure check because a 407 can arrive either as a failure or
  // as a reply.
  if (proxy_wants_sign_in(sent)) return ApiError::proxy_sign_in();
  if (auto* failure = std::get_if<HttpFailure>(&sent)) return ApiError::network(failure->text);
  const HttpReply& reply = std::get<HttpReply>(sent);
  if (reply.status == 200) {
    auto parsed = parse_reply_json(reply.body);
    // A 200 whose body is not JSON becomes a Server error with http_status left at 0.
    if (auto* problem = std::get_if<std::string>(&parsed)) return ApiError::server(*problem);
    return std::get<nlohmann::json>(std::move(parsed));
  }
  if (reply.status == 401 || reply.status == 403) {
    return with_http_status(ApiError::not_signed_in(), reply.status);
  }
  // Any other status, a 404 or a 503 alike, becomes Server("HTTP <status>") with that status, and
  // with_retry_after reads the reply's Retry-After against the current time.
  return with_retry_after(
      with_http_status(ApiError::server("HTTP " + std::to_string(reply.status)), reply.status),
      reply, clock_now_seconds());
}

std::variant<JsonReply, ApiError> ApiClient::post_json(std::string_view path,
                                                       const nlohmann::json& body) {
  // Texts that are not valid UTF-8 are replaced rather than allowed to throw.
  const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  HttpRequest request;
  request.method = "POST";
  request.url = base_url_ + std::string(path);
  request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  // No bearer token is set, so this request carries no credentials.
  request.body = text;
  request.max_reply_bytes = max_api_reply_bytes;
  // failure_beyond_waiting keeps a device sign-in's 400 answers out of the log.
  auto sent = send_logged(agent_, request, failure_beyond_waiting);
  if (proxy_wants_sign_in(sent)) return ApiError::proxy_sign_in();
  if (auto* failure = std::get_if<HttpFailure>(&sent)) return ApiError::network(failure->text);
  const HttpReply& reply = std::get<HttpReply>(sent);
  auto parsed = parse_reply_json(reply.body);
  auto* value = std::get_if<nlohmann::json>(&parsed);
  // An empty or non-JSON body becomes null rather than an error, so the caller judges the status.
  // The Retry-After header is passed on as raw text.
  return JsonReply{reply.status, value != nullptr ? std::move(*value) : nlohmann::json(),
                   reply.header("retry-after")};
}

std::variant<HttpReply, ApiError> ApiClient::post_authorised(std::string_view path,
                                                             std::string_view content_type,
                                                             std::string_view body) {
  HttpRequest request;
  request.method = "POST";
  request.url = base_url_ + std::string(path);
  request.headers = {{"Accept", "application/json"}, {"Content-Type", std::string(content_type)}};
  request.bearer_token = token_;
  request.body = body;
  request.max_reply_bytes = max_api_reply_bytes;
  auto sent = send_logged(agent_, request, any_failure);
  if (proxy_wants_sign_in(sent)) return ApiError::proxy_sign_in();
  if (auto* failure = std::get_if<HttpFailure>(&sent)) return ApiError::network(failure->text);
  // Every status, a 401 or a 500 included, is handed back as a reply for the caller to judge.
  return std::move(std::get<HttpReply>(sent));
}

std::variant<std::string, ApiError> ApiClient::download(const std::string& url,
                                                        std::uint64_t max_bytes) {
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  // Unlike the API calls, no token or headers are set, and the size cap comes from the caller.
  request.api_call = false;
  request.max_reply_bytes = max_bytes;
  auto sent = send_logged(agent_, request, any_failure);
  if (proxy_wants_sign_in(sent)) return ApiError::proxy_sign_in();
  if (auto* failure = std::get_if<HttpFailure>(&sent)) return ApiError::network(failure->text);
  HttpReply& reply = std::get<HttpReply>(sent);
  // Only a 200 gives a body; a 204 or a 206 fails as well.
  if (reply.status != 200) {
    return with_http_status(ApiError::server("HTTP " + std::to_string(reply.status)), reply.status);
  }
  return std::move(reply.body);
}
