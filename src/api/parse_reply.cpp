/*
 * Turns one answer of the service into the next step of the parse exchange. A non-200 status
 * becomes an ApiError of a matching kind, tagged with that status. A 200 is sorted by its "status"
 * text into done, a longer tail, or ranges that are checked against the file and the request
 * bound. Byte counts use saturating addition, so huge numbers from the service stop at the 64-bit
 * maximum instead of wrapping.
 */
#include "api/parse_reply.h"

#include <limits>

#include "api/json_read.h"

namespace {

constexpr std::uint64_t default_retry_after = 30;
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

// Clamps instead of wrapping: (u64_max - 10) + 20 gives u64_max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > u64_max - b ? u64_max : a + b;
}

ApiError error_for_status(std::uint16_t status, const nlohmann::json& reply,
                          const std::optional<std::string>& retry_after) {
  const auto error = json_read::text(reply, "error");
  const auto answered = [status](ApiError e) { return with_http_status(std::move(e), status); };
  if (status == 401) return answered(ApiError::not_signed_in());
  // A 403 with any other error text falls through to a generic Server error.
  if (status == 403 && error == "email_not_verified")
    return answered(ApiError::email_not_verified());
  if (status == 422) return answered(ApiError::unsupported_save());
  if (status == 429) return answered(ApiError::rate_limited(retry_after_seconds(retry_after)));
  // A 500 with error "boom" reads "HTTP 500 boom"; with no error text it ends with a space after
  // the status.
  return answered(ApiError::server("HTTP " + std::to_string(status) + " " + error.value_or("")));
}

ParseStep wanted_ranges(const nlohmann::json& reply, const ParseRound& round) {
  parse_step::NeedRanges need;
  // The next request sends the same tail again, so the count starts with the tail bytes of the
  // round just answered.
  std::uint64_t total = round.file_size - tail_start(round.file_size, round.tail_len);
  if (const nlohmann::json* ranges = json_read::as_list(json_read::member(reply, "ranges"))) {
    for (const nlohmann::json& element : *ranges) {
      // Missing or non-integer bounds read as 0, so [5, "x"] becomes the empty range 5 to 0. It is
      // still kept and charged its overhead.
      const std::uint64_t start = json_read::as_integer(json_read::element(element, 0)).value_or(0);
      const std::uint64_t end = json_read::as_integer(json_read::element(element, 1)).value_or(0);
      if (end > start) {
        // A range ending past the file ends the exchange before any byte is read.
        if (end > round.file_size) return ApiError::file("unexpected end of file");
        total = saturating_add(total, end - start);
      }
      total = saturating_add(total, range_overhead_bytes);
      // Stop counting as soon as the request is too large, before the list itself grows.
      if (total > max_request_piece_bytes) return too_much_data();
      need.ranges.push_back({start, end});
    }
  }
  return need;
}

}  // namespace

std::uint64_t retry_after_seconds(const std::optional<std::string>& header) {
  if (!header) return default_retry_after;
  std::string_view text = *header;
  if (text.starts_with('+')) text.remove_prefix(1);
  // A bare "+" or an empty value falls back to 30.
  if (text.empty()) return default_retry_after;
  std::uint64_t seconds = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return default_retry_after;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // This rejects a value that would pass the 64-bit maximum, checked before the multiply so the
    // number never wraps.
    if (seconds > (u64_max - digit) / 10) return default_retry_after;
    seconds = seconds * 10 + digit;
  }
  return seconds;
}

ParseStep next_parse_step(std::uint16_t status, const nlohmann::json& reply,
                          const std::optional<std::string>& retry_after, const ParseRound& round) {
  if (status != 200) return error_for_status(status, reply, retry_after);
  const auto said = json_read::text(reply, "status");
  if (said == "ok") return parse_step::Done{};
  if (said == "need_tail") {
    // With no usable tail_bytes the tail grows fourfold, from 65536 to 262144, and stops at the
    // maximum once it is above u64_max / 4.
    const std::uint64_t longer = round.tail_len > u64_max / 4 ? u64_max : round.tail_len * 4;
    return parse_step::NeedTail{json_read::integer(reply, "tail_bytes").value_or(longer)};
  }
  if (said == "need_ranges") return wanted_ranges(reply, round);
  // Any other status text, or none, becomes a Server error carrying the compact reply, with
  // invalid UTF-8 replaced.
  return ApiError::server(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::uint64_t request_piece_bytes(std::uint64_t tail_bytes,
                                  const std::vector<std::uint64_t>& chunk_sizes) {
  std::uint64_t total = tail_bytes;
  // A 65536-byte tail with chunks of 100 and 0 bytes weighs 65536 + 612 + 512 = 66660.
  for (const std::uint64_t size : chunk_sizes)
    total = saturating_add(total, saturating_add(size, range_overhead_bytes));
  return total;
}
