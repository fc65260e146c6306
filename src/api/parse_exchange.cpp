/*
 * Runs the save parse exchange. The file is opened and stamped once, then each round sends a
 * multipart request with the size, mtime and mode fields, the last tail_len bytes, and any chunks
 * the service asked for. The reply goes to next_parse_step: Done returns it, NeedTail changes
 * tail_len, and NeedRanges replaces the chunks for the next round. Exchange holds this state
 * between rounds. The retry wrapper runs whole exchanges again after short waits.
 */
#include "api/parse_exchange.h"

#include <algorithm>
#include <vector>

#include "api/json_read.h"
#include "api/multipart.h"
#include "api/retry_after.h"

namespace {

constexpr std::string_view parse_path = "/api/v1/saves/parse";

// One range the service asked for. It is sent as starts[i] with its offset and chunks[i] with its
// bytes.
struct RangeChunk {
  std::uint64_t start = 0;
  std::string bytes;
};

// The tail and the chunks of a request, overhead included.
std::uint64_t piece_bytes(std::uint64_t tail, const std::vector<RangeChunk>& chunks) {
  // Weighing through request_piece_bytes counts each chunk with the same overhead that
  // next_parse_step uses when it accepts ranges.
  std::vector<std::uint64_t> sizes;
  sizes.reserve(chunks.size());
  for (const RangeChunk& c : chunks)
    sizes.push_back(c.bytes.size());
  return request_piece_bytes(tail, sizes);
}

// Exchange refers to the file and the mode without owning them, so both must outlive it. The stamp
// is taken once, so every round reports the same size and mtime. Chunks are replaced only when new
// ranges arrive, so a NeedTail round sends the earlier chunks again.
struct Exchange {
  platform::ReadOnlyFile& file;
  platform::FileStamp stamp;
  const ParseMode& mode;
  std::uint64_t tail_len = first_tail_bytes;
  std::vector<RangeChunk> chunks;
};

// Builds one request body, reading the tail straight into it.
std::variant<MultipartBody, ApiError> build_body(const Exchange& ex) {
  MultipartBody body(make_boundary());
  body.add_text_part("size", std::to_string(ex.stamp.size));
  body.add_text_part("file_mtime", std::to_string(ex.stamp.mtime));
  if (const auto* full = std::get_if<parse_mode::Full>(&ex.mode)) {
    body.add_text_part("mode", "full");
    body.add_text_part("store_personal", full->store_personal ? "1" : "0");
    body.add_text_part("store_anonymous", full->store_anonymous ? "1" : "0");
  } else {
    body.add_text_part("mode", "summary");
  }

  // For a 100000-byte file and a 65536-byte tail, start is 34464 and length 65536; a 1000-byte
  // file gives start 0 and length 1000.
  const std::uint64_t start = tail_start(ex.stamp.size, ex.tail_len);
  const std::uint64_t length = ex.stamp.size - start;
  // Space is reserved for the tail, every chunk and extra room for part headers up front, so later
  // appends grow the string less.
  body.bytes().reserve(body.bytes().size() + piece_bytes(length, ex.chunks) +
                       2 * range_overhead_bytes);
  body.begin_file_part("tail", "tail.bin");
  std::string& bytes = body.bytes();
  const std::size_t at = bytes.size();
  // The string is enlarged first, so the tail can be read straight into its final place with no
  // extra copy.
  bytes.resize(at + length);
  // A failed or short read ends the exchange with a File error, and the half-built body is
  // dropped.
  if (auto problem = ex.file.read_exact(start, std::span<char>(bytes.data() + at, length))) {
    return ApiError::file(*problem);
  }
  body.end_file_part();

  // Pairing starts[i] with chunks[i] by the same index tells the service where each chunk came
  // from.
  for (std::size_t i = 0; i < ex.chunks.size(); ++i) {
    const std::string n = std::to_string(i);
    body.add_text_part("starts[" + n + "]", std::to_string(ex.chunks[i].start));
    body.add_file_part("chunks[" + n + "]", "c" + n + ".bin", ex.chunks[i].bytes);
  }
  return body;
}

// Reads the ranges the service named, replacing the chunks.
std::optional<ApiError> fetch_ranges(Exchange& ex, const std::vector<ByteRange>& ranges) {
  // Chunks from earlier rounds are dropped, so only the newest ranges are sent.
  ex.chunks.clear();
  for (const ByteRange& r : ranges) {
    auto bytes = read_range(ex.file, r.start, r.end);
    if (auto* error = std::get_if<ApiError>(&bytes)) return *error;
    ex.chunks.push_back({r.start, std::move(std::get<std::string>(bytes))});
  }
  return std::nullopt;
}

// The summary of a final reply, measured as it would be written: compact JSON.
bool summary_too_large(const nlohmann::json& reply) {
  // No result member means nothing to measure and not too large. The replace handler turns invalid
  // UTF-8 into a replacement character instead of making dump throw.
  const nlohmann::json* summary = json_read::member(reply, "result");
  return summary != nullptr &&
         summary->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size() >
             max_summary_json_bytes;
}

}  // namespace

std::variant<std::string, ApiError> read_range(const platform::ReadOnlyFile& file,
                                               std::uint64_t start, std::uint64_t end) {
  // An empty or reversed range returns no bytes without touching the file.
  if (end <= start) return std::string();
  // Refuse a range past the end before making room for it.
  auto stamp = file.stamp();
  if (auto* problem = std::get_if<std::string>(&stamp)) return ApiError::file(*problem);
  if (end > std::get<platform::FileStamp>(stamp).size) {
    return ApiError::file("unexpected end of file");
  }
  std::string bytes(end - start, '\0');
  if (auto problem = file.read_exact(start, std::span<char>(bytes.data(), bytes.size()))) {
    return ApiError::file(*problem);
  }
  return bytes;
}

std::variant<nlohmann::json, ApiError> run_parse_exchange(ApiClient& client,
                                                          const std::filesystem::path& save,
                                                          const ParseMode& mode) {
  auto opened = platform::ReadOnlyFile::open(save);
  if (auto* problem = std::get_if<std::string>(&opened)) return ApiError::file(*problem);
  // The file stays in opened for the whole call, and Exchange holds a reference to it.
  platform::ReadOnlyFile& file = std::get<platform::ReadOnlyFile>(opened);
  auto stamp = file.stamp();
  if (auto* problem = std::get_if<std::string>(&stamp)) return ApiError::file(*problem);

  Exchange ex{file, std::get<platform::FileStamp>(stamp), mode, first_tail_bytes, {}};
  for (int sent = 0;; ++sent) {
    // sent counts requests already posted, so at most 6 go out; when sent reaches 6 the exchange
    // fails.
    if (sent == max_parse_requests) return ApiError::server("too many round trips");
    const std::uint64_t tail = ex.stamp.size - tail_start(ex.stamp.size, ex.tail_len);
    // The size check comes before the body is built, so an oversized request never reads the file.
    // A NeedTail larger than the file weighs only the file's size.
    if (piece_bytes(tail, ex.chunks) > max_request_piece_bytes) {
      return too_much_data();
    }

    auto built = build_body(ex);
    if (auto* error = std::get_if<ApiError>(&built)) return *error;
    MultipartBody& multipart = std::get<MultipartBody>(built);
    const std::string content_type = multipart.content_type();
    const std::string body = multipart.finish();

    auto sent_reply = client.post_authorised(parse_path, content_type, body);
    if (auto* error = std::get_if<ApiError>(&sent_reply)) return *error;
    const HttpReply& http = std::get<HttpReply>(sent_reply);
    // A body that is not JSON leaves reply as a JSON null. With status 200 that null has no status
    // member, so it ends as a Server error.
    auto parsed = parse_reply_json(http.body);
    nlohmann::json reply;
    if (auto* value = std::get_if<nlohmann::json>(&parsed)) reply = std::move(*value);

    ParseStep step = next_parse_step(http.status, reply, http.header("retry-after"),
                                     ParseRound{ex.stamp.size, ex.tail_len});
    if (auto* error = std::get_if<ApiError>(&step)) {
      return with_retry_after(std::move(*error), http, clock_now_seconds());
    }
    if (std::holds_alternative<parse_step::Done>(step)) {
      // Only summary replies are size-checked; a full-mode reply is returned whatever its size.
      if (std::holds_alternative<parse_mode::Summary>(mode) && summary_too_large(reply)) {
        return ApiError::server("summary too large");
      }
      return reply;
    }
    // A longer tail keeps the current chunks, while new ranges keep the current tail length.
    if (auto* need = std::get_if<parse_step::NeedTail>(&step)) ex.tail_len = need->tail_len;
    if (auto* need = std::get_if<parse_step::NeedRanges>(&step)) {
      if (auto error = fetch_ranges(ex, need->ranges)) return *error;
    }
  }
}

std::optional<std::chrono::seconds> wait_in_place(const ApiError& error) {
  // Busy means rate limited, or a Server error carrying HTTP 503; no other error is waited for.
  const bool busy = error.kind == ApiErrorKind::RateLimited ||
                    (error.kind == ApiErrorKind::Server && error.http_status == 503);
  const auto asked = announced_wait(error);
  // For a busy error, an announced wait of 60 s is waited for, while one of 300 s ends the job.
  if (!busy || !asked || *asked > kLongestWaitInPlace) return std::nullopt;
  return asked;
}

std::variant<nlohmann::json, ApiError> run_parse_exchange_with_retry(
    ApiClient& client, const std::filesystem::path& save, const ParseMode& mode,
    const std::function<void(std::chrono::milliseconds)>& sleep, const SpreadWait& spread) {
  // Each retry runs a whole new exchange from the first tail. After max_rate_limit_waits waits the
  // next result is returned as it is, so at most 4 exchanges run.
  for (int waits = 0;; ++waits) {
    auto result = run_parse_exchange(client, save, mode);
    const auto* error = std::get_if<ApiError>(&result);
    if (error == nullptr || waits == max_rate_limit_waits) return result;
    const auto asked = wait_in_place(*error);
    if (!asked) return result;
    // Without a spread function the wait is at least one second, so an announced 0 s sleeps 1000
    // ms.
    sleep(spread ? spread(*asked)
                 : std::chrono::milliseconds(std::max(*asked, std::chrono::seconds(1))));
  }
}
