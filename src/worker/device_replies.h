#pragma once
// What the service's answers in a device sign-in mean: the code to show and how long to wait
// for it, and each poll's outcome. Pure: the sign-in job does the talking and the waiting.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "api/api_client.h"
#include "api/token_store.h"

// Longer announced lifetimes of a code are cut to this, which keeps the deadline representable.
inline constexpr std::uint64_t kMaxDeviceCodeSeconds = 7 * 24 * 3600;
// The extra wait when the service asks the poller to slow down.
inline constexpr std::uint64_t kSlowDownSeconds = 10;

struct DeviceCode {
  std::string device_code;
  std::string user_code;
  std::string page;                // the verification page, code included
  std::uint64_t interval = 2;      // seconds between polls, 1..10
  std::uint64_t expires_in = 600;  // seconds, at most kMaxDeviceCodeSeconds
};

// The longest device or user code accepted from the service.
inline constexpr std::size_t kMaxDeviceCodeBytes = 128;

// The code from the answer to "/api/v1/device/start" of the service at `base_url`, or why the
// sign-in cannot start (the text after "Couldn't start sign-in: "). The codes must be 1 to
// kMaxDeviceCodeBytes printable ASCII characters, and the page must lie on the service's own
// origin over https (over http only where the service itself is plain http, as a stand-in on
// loopback is): the browser is never sent anywhere else.
std::variant<DeviceCode, std::string> read_device_start(const JsonReply& reply,
                                                        std::string_view base_url);

namespace poll_outcome {
struct Token {
  std::string token;  // always acceptable (see is_acceptable_token)
};
struct Waiting {};   // the user has not answered yet
struct SlowDown {};  // wait kSlowDownSeconds more, then poll again
struct Ended {
  std::string message;  // the whole text shown to the user
};
}  // namespace poll_outcome

using PollOutcome = std::variant<poll_outcome::Token, poll_outcome::Waiting, poll_outcome::SlowDown,
                                 poll_outcome::Ended>;

// What an answer to "/api/v1/device/poll" means.
PollOutcome read_device_poll(const JsonReply& reply);
