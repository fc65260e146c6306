/*
 * Reads the service's replies during a device sign-in. read_device_start checks, in turn, the
 * status, the three required texts, the characters of both codes and the page's origin, and only
 * then builds a DeviceCode. read_device_poll maps each poll status to one of four outcomes. Every
 * failure comes back as text meant for the user, most of it built through display_text.
 */
#include "worker/device_replies.h"

#include <algorithm>

#include "api/api_error.h"
#include "api/http_address.h"
#include "api/json_read.h"

namespace {

constexpr std::uint64_t kDefaultInterval = 2;
constexpr std::uint64_t kDefaultExpiry = 600;

const std::string kTryAgain = " to try again.";

bool is_printable_code(std::string_view code) {
  if (code.empty() || code.size() > kMaxDeviceCodeBytes) return false;
  // Only space (0x20) through tilde (0x7E) pass, so control characters and every byte of a
  // multi-byte UTF-8 character fail: "AB-12" is accepted, "AB\n12" is not.
  return std::all_of(code.begin(), code.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

}  // namespace

std::variant<DeviceCode, std::string> read_device_start(const JsonReply& reply,
                                                        std::string_view base_url) {
  // The wait in this message is a fixed 30 seconds; the reply's own Retry-After is not read here.
  if (reply.status == 429) return display_text(ApiError::rate_limited(30));
  if (reply.status != 200) {
    return display_text(ApiError::server("HTTP " + std::to_string(reply.status)));
  }
  auto device_code = json_read::text(reply.body, "device_code");
  auto user_code = json_read::text(reply.body, "user_code");
  auto page = json_read::text(reply.body, "verification_uri_complete");
  if (!device_code || !user_code || !page) return std::string("unexpected reply from the server");
  if (!is_printable_code(*device_code) || !is_printable_code(*user_code)) {
    return std::string("unexpected code from the server");
  }
  const auto address = parse_http_address(*page);
  const auto service = parse_http_address(std::string(base_url) + "/");
  // The page's origin must equal the service's, and a service on https never accepts a page that
  // is not on https.
  if (!address || !service || !(address->origin == service->origin) ||
      (address->origin.scheme != "https" && service->origin.scheme == "https")) {
    return std::string("unexpected sign-in page from the server");
  }
  DeviceCode code;
  code.device_code = std::move(*device_code);
  code.user_code = std::move(*user_code);
  code.page = std::move(*page);
  // A missing interval becomes 2 seconds; 0 becomes 1 and 30 becomes 10.
  code.interval = std::clamp<std::uint64_t>(
      json_read::integer(reply.body, "interval").value_or(kDefaultInterval), 1, 10);
  // A missing lifetime becomes 600 seconds, and 1,000,000 is cut to 604,800. There is no lower
  // bound, so 0 is kept, and the job's deadline has then passed by its first poll.
  code.expires_in = std::min(json_read::integer(reply.body, "expires_in").value_or(kDefaultExpiry),
                             kMaxDeviceCodeSeconds);
  return code;
}

PollOutcome read_device_poll(const JsonReply& reply) {
  switch (reply.status) {
    case 200: {
      auto given = json_read::text(reply.body, "token");
      // An empty token would sign in with nothing; it counts as none.
      if (!given || given->empty()) {
        return poll_outcome::Ended{"Sign-in failed: " + display_text(ApiError::server("no token"))};
      }
      // Anything else that could not go into a request's header as it is is never stored.
      if (!is_acceptable_token(*given)) {
        return poll_outcome::Ended{"Sign-in failed: " +
                                   display_text(ApiError::server("unusable token"))};
      }
      return poll_outcome::Token{std::move(*given)};
    }
    case 202:
      return poll_outcome::Waiting{};
    case 404:
    case 410:
      // Both 404 and 410 mean the code is no longer known to the service, so the attempt ends and
      // the user is asked to start again.
      return poll_outcome::Ended{"Sign-in was cancelled or expired. Click \"Sign in\"" + kTryAgain};
    case 429:
      return poll_outcome::SlowDown{};
    default:
      return poll_outcome::Ended{"Sign-in failed: " + display_text(ApiError::server(
                                                          "HTTP " + std::to_string(reply.status)))};
  }
}
