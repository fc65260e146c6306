#pragma once
// The program's client for the service: one per job, never shared between threads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "api/http_agent.h"

// Every API reply is read whole into memory, and never more than this.
inline constexpr std::uint64_t max_api_reply_bytes = 10 * 1024 * 1024;

// A reply body as a JSON value, or the reason it is not one (the parser's own description).
std::variant<nlohmann::json, std::string> parse_reply_json(std::string_view body);

struct JsonReply {
  std::uint16_t status = 0;
  nlohmann::json body;                     // null when the body was empty or not JSON
  std::optional<std::string> retry_after;  // the "retry-after" header, when there was one
};

class ApiClient {
 public:
  // Every trailing "/" of the base URL is removed. Never fails.
  explicit ApiClient(std::string base_url, std::optional<std::string> token = std::nullopt,
                     HttpSettings settings = {});

  const std::string& base_url() const { return base_url_; }

  // GET base URL + path, with the token when the client has one. 200 gives the parsed body;
  // 401 and 403 give NotSignedIn; any other status gives Server("HTTP <status>").
  std::variant<nlohmann::json, ApiError> get_json(std::string_view path);

  // POST base URL + path with a compact JSON body and never the token. Every status is returned
  // to the caller with the reply parsed leniently.
  std::variant<JsonReply, ApiError> post_json(std::string_view path, const nlohmann::json& body);

  // POST base URL + path with a prepared body and the token (the parse exchange). Transport
  // failures and bodies over the API limit become Network.
  std::variant<HttpReply, ApiError> post_authorised(std::string_view path,
                                                    std::string_view content_type,
                                                    std::string_view body);

  // A plain GET of a full address with no headers at all (the installer download). Transport
  // failures and bodies over `max_bytes` become Network; any status but 200 becomes
  // Server("HTTP <status>").
  std::variant<std::string, ApiError> download(const std::string& url, std::uint64_t max_bytes);

 private:
  std::string base_url_;
  std::optional<std::string> token_;
  HttpAgent agent_;
};
