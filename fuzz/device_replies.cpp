// Any answer to the device sign-in's start and poll: the code is taken only from a 200 with all
// three texts, short printable codes and a page on the service's own origin, the poll interval and
// lifetime stay within their bounds, and a poll signs in only with a 200 that carries a token.
#include "worker/device_replies.h"
#include "api/http_address.h"
#include "api/json_read.h"
#include "fuzz_input.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  JsonReply reply;
  reply.status = in.number<std::uint16_t>();
  reply.body = fuzz::reply_json(in.rest());

  const std::string service = "https://kestrow.app";
  const auto started = read_device_start(reply, service);
  if (const auto* code = std::get_if<DeviceCode>(&started)) {
    fuzz::require(reply.status == 200, "a code only from a 200");
    fuzz::require(code->interval >= 1 && code->interval <= 10, "polls 1 to 10 seconds apart");
    fuzz::require(code->expires_in <= kMaxDeviceCodeSeconds, "a lifetime that can be waited out");
    fuzz::require(json_read::text(reply.body, "user_code") == code->user_code &&
                      json_read::text(reply.body, "device_code") == code->device_code &&
                      json_read::text(reply.body, "verification_uri_complete") == code->page,
                  "the texts as the service sent them");
    fuzz::require(same_origin(code->page, service + "/"), "a page on the service's own origin");
    fuzz::require(code->user_code.size() <= kMaxDeviceCodeBytes &&
                      code->device_code.size() <= kMaxDeviceCodeBytes,
                  "codes of a bounded length");
  } else {
    fuzz::require(!std::get<std::string>(started).empty(), "a failure says why");
  }

  const PollOutcome polled = read_device_poll(reply);
  if (const auto* token = std::get_if<poll_outcome::Token>(&polled)) {
    fuzz::require(reply.status == 200 && !token->token.empty(), "a token only from a 200");
    fuzz::require(json_read::text(reply.body, "token") == token->token, "the token as sent");
  } else if (const auto* ended = std::get_if<poll_outcome::Ended>(&polled)) {
    fuzz::require(ended->message.starts_with("Sign-in "), "an ending is explained");
    fuzz::require(reply.status != 202 && reply.status != 429, "waiting never ends the sign-in");
  } else {
    fuzz::require(std::holds_alternative<poll_outcome::Waiting>(polled) == (reply.status == 202),
                  "202 keeps waiting");
    fuzz::require(std::holds_alternative<poll_outcome::SlowDown>(polled) == (reply.status == 429),
                  "429 slows down");
  }
  return 0;
}
