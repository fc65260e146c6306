/*
 * Sends a save file to the parse service in as many rounds as it asks for, up to
 * max_parse_requests. Each round builds a multipart body from the file's size and modification
 * time, the chosen mode, the last tail_len bytes of the file and any byte ranges the service named
 * earlier. All of this is held in one Exchange that the rounds share. A "need_tail" reply widens
 * the tail, "need_ranges" replaces the chunks through fetch_ranges, and "ok" ends the exchange
 * with the reply. parse_save_with_retry runs the whole exchange again after a rate-limit reply,
 * sleeping through a function the caller gives.
 */
#include "api/parse_save.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "api/json_read.h"
#include "api/multipart.h"

namespace {

constexpr std::string_view parse_path = "/api/v1/saves/parse";
constexpr std::uint64_t default_retry_after = 30;
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

struct RangeChunk {
  std::uint64_t start = 0;
  std::string bytes;
};

// Clamps at u64_max instead of wrapping, so a size sum only grows: a = u64_max - 1 and b = 5 give
// u64_max, which is above any limit it is compared with.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > u64_max - b ? u64_max : a + b;
}

std::uint64_t tail_start(std::uint64_t size, std::uint64_t tail_len) {
  return size > tail_len ? size - tail_len : 0;
}

// What one range costs a request beyond its bytes: its two parts' headers and its place in the
// list of chunks. Counted so that many empty ranges weigh as much as the memory they take.
constexpr std::uint64_t range_overhead_bytes = 512;

// Weighs the chunks for the request size checks. Each chunk adds its bytes plus
// range_overhead_bytes, so chunks of 10 and 0 bytes weigh 10 + 512 + 0 + 512 = 1034.
std::uint64_t chunk_bytes(const std::vector<RangeChunk>& chunks) {
  std::uint64_t total = 0;
  for (const RangeChunk& c : chunks)
    total = saturating_add(total, saturating_add(c.bytes.size(), range_overhead_bytes));
  return total;
}

ApiError too_much_data() {
  return ApiError::server("reply asks for too much data");
}

// The state carried from round to round of one parse_save call: the open file, the stamp taken
// once at the start, the mode, the tail length (which grows on "need_tail") and the chunks from
// the last "need_ranges" reply. It refers to the file and the mode, so it must not outlive
// parse_save's locals.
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

  const std::uint64_t start = tail_start(ex.stamp.size, ex.tail_len);
  const std::uint64_t length = ex.stamp.size - start;
  // Reserving room for the tail, every chunk and two overheads up front lets the tail be read in
  // place and the chunk parts be appended without the buffer moving.
  body.bytes().reserve(body.bytes().size() + length + chunk_bytes(ex.chunks) +
                       2 * range_overhead_bytes);
  body.begin_file_part("tail", "tail.bin");
  std::string& bytes = body.bytes();
  const std::size_t at = bytes.size();
  bytes.resize(at + length);
  if (auto problem = ex.file.read_exact(start, std::span<char>(bytes.data() + at, length))) {
    return ApiError::file(*problem);
  }
  body.end_file_part();

  for (std::size_t i = 0; i < ex.chunks.size(); ++i) {
    const std::string n = std::to_string(i);
    body.add_text_part("starts[" + n + "]", std::to_string(ex.chunks[i].start));
    body.add_file_part("chunks[" + n + "]", "c" + n + ".bin", ex.chunks[i].bytes);
  }
  return body;
}

// Maps a non-200 status to an error kind. A 403 with any other error code, and every status not
// named here, becomes a server error carrying the status and the reply's "error" text when there
// is one.
ApiError error_for_status(std::uint16_t status, const nlohmann::json& reply,
                          const std::optional<std::string>& retry_after) {
  const auto error = json_read::text(reply, "error");
  if (status == 401) return ApiError::not_signed_in();
  if (status == 403 && error == "email_not_verified") return ApiError::email_not_verified();
  if (status == 422) return ApiError::unsupported_save();
  if (status == 429) return ApiError::rate_limited(retry_after_seconds(retry_after));
  return ApiError::server("HTTP " + std::to_string(status) + " " + error.value_or(""));
}

// Reads the ranges the service named, replacing the chunks; nothing is read when a range lies
// past the end of the file or the request would grow too large.
std::optional<ApiError> fetch_ranges(Exchange& ex, const nlohmann::json& reply) {
  struct Wanted {
    std::uint64_t start, end;
  };
  std::vector<Wanted> wanted;
  std::uint64_t total = ex.stamp.size - tail_start(ex.stamp.size, ex.tail_len);
  if (const nlohmann::json* ranges = json_read::as_list(json_read::member(reply, "ranges"))) {
    for (const nlohmann::json& element : *ranges) {
      // A range whose start or end is missing or not an integer reads as 0. A range whose end is
      // not above its start is kept as an empty chunk and costs only the overhead.
      const std::uint64_t start = json_read::as_integer(json_read::element(element, 0)).value_or(0);
      const std::uint64_t end = json_read::as_integer(json_read::element(element, 1)).value_or(0);
      if (end > start) {
        if (end > ex.stamp.size) return ApiError::file("unexpected end of file");
        total = saturating_add(total, end - start);
      }
      total = saturating_add(total, range_overhead_bytes);
      // Stop counting as soon as the request is too large, before the list itself grows.
      if (total > max_request_piece_bytes) return too_much_data();
      wanted.push_back({start, end});
    }
  }

  // The old chunks are dropped only after the whole list has passed the checks; each range is then
  // read anew from the file.
  ex.chunks.clear();
  for (const Wanted& w : wanted) {
    auto bytes = read_range(ex.file, w.start, w.end);
    if (auto* error = std::get_if<ApiError>(&bytes)) return *error;
    ex.chunks.push_back({w.start, std::move(std::get<std::string>(bytes))});
  }
  return std::nullopt;
}

}  // namespace

std::variant<std::string, ApiError> read_range(const platform::ReadOnlyFile& file,
                                               std::uint64_t start, std::uint64_t end) {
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

// Reads only a plain count of seconds, with an optional "+": "120" gives 120 and "+5" gives 5. A
// missing header, an empty value, any non-digit (so an HTTP date too) or a count beyond 64 bits
// gives default_retry_after.
std::uint64_t retry_after_seconds(const std::optional<std::string>& header) {
  if (!header) return default_retry_after;
  std::string_view text = *header;
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return default_retry_after;
  std::uint64_t seconds = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return default_retry_after;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (seconds > (u64_max - digit) / 10) return default_retry_after;
    seconds = seconds * 10 + digit;
  }
  return seconds;
}

std::variant<nlohmann::json, ApiError> parse_save(ApiClient& client,
                                                  const std::filesystem::path& save,
                                                  const ParseMode& mode) {
  auto opened = platform::ReadOnlyFile::open(save);
  if (auto* problem = std::get_if<std::string>(&opened)) return ApiError::file(*problem);
  platform::ReadOnlyFile& file = std::get<platform::ReadOnlyFile>(opened);
  auto stamp = file.stamp();
  if (auto* problem = std::get_if<std::string>(&stamp)) return ApiError::file(*problem);

  Exchange ex{file, std::get<platform::FileStamp>(stamp), mode, first_tail_bytes, {}};
  for (int sent = 0;; ++sent) {
    if (sent == max_parse_requests) return ApiError::server("too many round trips");
    // Checked before each build, so that a tail or ranges grown past max_request_piece_bytes end
    // the exchange instead of being read.
    const std::uint64_t tail = ex.stamp.size - tail_start(ex.stamp.size, ex.tail_len);
    if (saturating_add(tail, chunk_bytes(ex.chunks)) > max_request_piece_bytes) {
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
    auto parsed = parse_reply_json(http.body);
    nlohmann::json reply;
    if (auto* value = std::get_if<nlohmann::json>(&parsed)) reply = std::move(*value);

    if (http.status != 200) return error_for_status(http.status, reply, http.header("retry-after"));

    const auto status = json_read::text(reply, "status");
    if (status == "ok") return reply;
    if (status == "need_tail") {
      // The service's tail_bytes wins. Without it the tail grows fourfold, for example from 1000
      // bytes to 4000, and saturates at u64_max before the multiply could wrap.
      ex.tail_len = json_read::integer(reply, "tail_bytes")
                        .value_or(ex.tail_len > u64_max / 4 ? u64_max : ex.tail_len * 4);
      continue;
    }
    if (status == "need_ranges") {
      if (auto error = fetch_ranges(ex, reply)) return *error;
      continue;
    }
    return ApiError::server(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

std::variant<nlohmann::json, ApiError> parse_save_with_retry(
    ApiClient& client, const std::filesystem::path& save, const ParseMode& mode,
    const std::function<void(std::chrono::milliseconds)>& sleep) {
  // Each try is a full parse_save, which reopens the file and starts again from the first tail.
  // Only a RateLimited error is retried, and only max_rate_limit_waits times; every other result
  // returns at once.
  for (int waits = 0;; ++waits) {
    auto result = parse_save(client, save, mode);
    const auto* error = std::get_if<ApiError>(&result);
    if (error == nullptr || error->kind != ApiErrorKind::RateLimited ||
        waits == max_rate_limit_waits) {
      return result;
    }
    // The wait is held to 1..120 seconds: 0 becomes 1 and 600 becomes 120.
    const std::uint64_t seconds = std::clamp<std::uint64_t>(error->seconds, 1, 120);
    sleep(std::chrono::seconds(seconds));
  }
}
