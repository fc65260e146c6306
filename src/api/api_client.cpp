#include "api/api_client.h"

#include <utility>

#include "api/json_depth.h"

namespace {

std::string trim_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  return url;
}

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

}  // namespace

std::variant<nlohmann::json, std::string> parse_reply_json(std::string_view body) {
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
  request.url = base_url_ + std::string(path);
  request.headers = {{"Accept", "application/json"}};
  request.bearer_token = token_;
  request.max_reply_bytes = max_api_reply_bytes;
  auto sent = agent_.send(request);
  if (auto* failure = std::get_if<HttpFailure>(&sent)) return ApiError::network(failure->text);
  const HttpReply& reply = std::get<HttpReply>(sent);
  if (reply.status == 200) {
    auto parsed = parse_reply_json(reply.body);
    if (auto* problem = std::get_if<std::string>(&parsed)) return ApiError::server(*problem);
    return std::get<nlohmann::json>(std::move(parsed));
  }
  if (reply.status == 401 || reply.status == 403) return ApiError::not_signed_in();
  return ApiError::server("HTTP " + std::to_string(reply.status));
}

std::variant<JsonReply, ApiError> ApiClient::post_json(std::string_view path,
                                                       const nlohmann::json& body) {
  // Texts that are not valid UTF-8 are replaced rather than allowed to throw.
  const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  HttpRequest request;
  request.method = "POST";
  request.url = base_url_ + std::string(path);
  request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  request.body = text;
  request.max_reply_bytes = max_api_reply_bytes;
  auto sent = agent_.send(request);
  if (auto* failure = std::get_if<HttpFailure>(&sent)) return ApiError::network(failure->text);
  const HttpReply& reply = std::get<HttpReply>(sent);
  auto parsed = parse_reply_json(reply.body);
  if (auto* value = std::get_if<nlohmann::json>(&parsed)) return JsonReply{reply.status, *value};
  return JsonReply{reply.status, nlohmann::json()};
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
  auto sent = agent_.send(request);
  if (auto* failure = std::get_if<HttpFailure>(&sent)) return ApiError::network(failure->text);
  return std::move(std::get<HttpReply>(sent));
}

std::variant<std::string, ApiError> ApiClient::download(const std::string& url,
                                                        std::uint64_t max_bytes) {
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.api_call = false;
  request.max_reply_bytes = max_bytes;
  auto sent = agent_.send(request);
  if (auto* failure = std::get_if<HttpFailure>(&sent)) return ApiError::network(failure->text);
  HttpReply& reply = std::get<HttpReply>(sent);
  if (reply.status != 200) return ApiError::server("HTTP " + std::to_string(reply.status));
  return std::move(reply.body);
}
