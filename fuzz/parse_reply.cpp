// Any answer in the save parse exchange (status, "retry-after" header, body) at any point of an
// exchange: the next step follows the status, a longer tail is what was asked for, every range
// lies within the file, and the next request stays within its bound. A final answer's summary
// gives consistent career facts.
#include "api/parse_reply.h"
#include "api/json_read.h"
#include "api/save_summary.h"
#include "fuzz_input.h"

namespace {

using nlohmann::json;

// Statuses 401, 422 and 429 are judged by status alone, whatever the body holds. A 403 counts as
// an unverified email only when the error text is exactly "email_not_verified"; any other 403
// joins the default case. There the text is "HTTP", the status and the error text: status 500 with
// {"error":"busy"} gives "HTTP 500 busy", and with no error text it gives "HTTP 500 " with a
// trailing space.
void check_error(std::uint16_t status, const json& reply, const std::optional<std::string>& header,
                 const ApiError& error) {
  const auto said = json_read::text(reply, "error");
  switch (status) {
    case 401:
      return fuzz::require(error.kind == ApiErrorKind::NotSignedIn, "401 signs out");
    case 422:
      return fuzz::require(error.kind == ApiErrorKind::UnsupportedSave, "422 is unsupported");
    case 429:
      return fuzz::require(
          error == with_http_status(ApiError::rate_limited(retry_after_seconds(header)), 429),
          "429 waits as announced");
    default:
      if (status == 403 && said == "email_not_verified") {
        return fuzz::require(error.kind == ApiErrorKind::EmailNotVerified, "unverified email");
      }
      fuzz::require(error == with_http_status(ApiError::server("HTTP " + std::to_string(status) +
                                                               " " + said.value_or("")),
                                              status),
                    "other statuses are named with the service's text");
  }
}

// A need_ranges answer may fail only when the list is present and non-empty, and then only as a
// file or server error. Otherwise the step must be NeedRanges, with one range per listed entry,
// and none when "ranges" is missing or not a list. A range whose end is not past its start counts
// as zero bytes.
void check_ranges(const json& reply, const ParseRound& round, const ParseStep& step) {
  const json* listed = json_read::as_list(json_read::member(reply, "ranges"));
  if (const auto* error = std::get_if<ApiError>(&step)) {
    fuzz::require(listed != nullptr && !listed->empty(), "an empty list cannot fail");
    fuzz::require(error->kind == ApiErrorKind::File || error->kind == ApiErrorKind::Server,
                  "ranges fail as the file's or the reply's fault");
    return;
  }
  const auto& need = std::get<parse_step::NeedRanges>(step);
  fuzz::require(need.ranges.size() == (listed ? listed->size() : 0), "one chunk per range");
  std::vector<std::uint64_t> sizes;
  for (const ByteRange& r : need.ranges) {
    if (r.end > r.start) fuzz::require(r.end <= round.file_size, "ranges lie within the file");
    sizes.push_back(r.end > r.start ? r.end - r.start : 0);
  }
  // The exchange never sends a tail over the bound, so only such rounds are real.
  const std::uint64_t tail = round.file_size - tail_start(round.file_size, round.tail_len);
  // A round whose tail alone is over the bound is skipped rather than failed. Otherwise the tail
  // plus the chunk sizes must keep the next request within max_request_piece_bytes.
  if (tail > max_request_piece_bytes) return;
  fuzz::require(request_piece_bytes(tail, sizes) <= max_request_piece_bytes,
                "the next request stays within its bound");
}

// Only an answer with a "result" member is read as a summary. A checkpoint needs a career key that
// agrees with it on save id, creation date and creation build.
void check_summary(const json& reply) {
  const json* result = json_read::member(reply, "result");
  if (result == nullptr) return;
  const SaveSummary summary(*result);
  if (const auto& point = summary.checkpoint()) {
    fuzz::require(summary.key().has_value(), "a checkpoint belongs to a career");
    fuzz::require(summary.key()->save_id == point->save_id &&
                      summary.key()->date_created == point->date_created &&
                      summary.key()->created_on_build == point->created_on_build,
                  "a checkpoint names its career");
  }
  if (summary.key()) {
    fuzz::require(summary.key_hash() == career_key_hash(*summary.key()), "the key's hash");
  }
}

}  // namespace

// The input is laid out as two bytes of status, then eight bytes each of file size and tail
// length, then one byte whose low bit says whether a retry-after header follows as text up to a
// NUL, then the body, which is null when it is not JSON.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const auto status = in.number<std::uint16_t>();
  ParseRound round;
  round.file_size = in.number<std::uint64_t>();
  round.tail_len = in.number<std::uint64_t>();
  std::optional<std::string> header;
  if (in.flag()) header = std::string(in.text());
  const json reply = fuzz::reply_json(in.rest());

  const ParseStep step = next_parse_step(status, reply, header, round);
  if (status != 200) {
    fuzz::require(std::holds_alternative<ApiError>(step), "only 200 goes on");
    // The comma yields 0 after the void check, so a status other than 200 never reaches the checks
    // below.
    return check_error(status, reply, header, std::get<ApiError>(step)), 0;
  }
  const auto said = json_read::text(reply, "status");
  if (said == "ok") {
    fuzz::require(std::holds_alternative<parse_step::Done>(step), "ok ends the exchange");
    check_summary(reply);
  } else if (said == "need_tail") {
    // With no integer tail_bytes in the reply, the next tail must be four times the current one,
    // saturating instead of wrapping. So 1000 becomes 4000, and anything above a quarter of the
    // range becomes UINT64_MAX.
    const std::uint64_t four_times =
        round.tail_len > UINT64_MAX / 4 ? UINT64_MAX : round.tail_len * 4;
    const auto* need = std::get_if<parse_step::NeedTail>(&step);
    fuzz::require(
        need != nullptr &&
            need->tail_len == json_read::integer(reply, "tail_bytes").value_or(four_times),
        "the tail asked for, else four times longer");
  } else if (said == "need_ranges") {
    check_ranges(reply, round, step);
  } else {
    // Any other status text, or a missing status, must end as a server error. Its text is the
    // compact dump of the whole reply, with invalid UTF-8 replaced rather than thrown on.
    const auto* error = std::get_if<ApiError>(&step);
    fuzz::require(error != nullptr && error->kind == ApiErrorKind::Server &&
                      error->text == reply.dump(-1, ' ', false, json::error_handler_t::replace),
                  "any other answer is shown as it came");
  }
  return 0;
}
