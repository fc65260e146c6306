#pragma once
// What one answer of the service in the save parse exchange means for the next step: done, a
// longer tail, byte ranges to read, or the error that ends the exchange. Pure: nothing here reads
// the file or talks to the service.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_error.h"

// No request carries more than this of tail and chunks together, each chunk counted with the
// overhead of its parts, whatever the service asks for: it bounds what one exchange holds in
// memory.
inline constexpr std::uint64_t max_request_piece_bytes = std::uint64_t{256} * 1024 * 1024;

// What one range costs a request beyond its bytes: its two parts' headers and its place in the
// list of chunks. Counted so that many empty ranges weigh as much as the memory they take.
inline constexpr std::uint64_t range_overhead_bytes = 512;

// The delay announced by a "retry-after" header: whole seconds, optionally with a leading "+";
// 30 when the header is absent or anything else.
std::uint64_t retry_after_seconds(const std::optional<std::string>& header);

// Bytes [start, end) of the save; empty when end <= start.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

namespace parse_step {
struct Done {};  // the reply is the final one
struct NeedTail {
  std::uint64_t tail_len = 0;
};
struct NeedRanges {
  std::vector<ByteRange> ranges;  // in the service's order, each within the file
};
}  // namespace parse_step

using ParseStep =
    std::variant<parse_step::Done, parse_step::NeedTail, parse_step::NeedRanges, ApiError>;

// Where the exchange stands when an answer arrives.
struct ParseRound {
  std::uint64_t file_size = 0;
  std::uint64_t tail_len = 0;  // the tail length of the request just answered
};

// Reads one answer: its HTTP status, its body (null when it was not JSON) and its "retry-after"
// header. Ranges past the end of the file end the exchange with a File error, and ranges that
// would make the next request too large with a Server error, before anything is read.
ParseStep next_parse_step(std::uint16_t status, const nlohmann::json& reply,
                          const std::optional<std::string>& retry_after, const ParseRound& round);

// The error that ends an exchange whose next request would carry more than the bound.
inline ApiError too_much_data() {
  return ApiError::server("reply asks for too much data");
}

// The bytes of tail and chunks a request carries, overhead included (saturating).
std::uint64_t request_piece_bytes(std::uint64_t tail_bytes,
                                  const std::vector<std::uint64_t>& chunk_sizes);

// The part of a file of `size` bytes that a tail of `tail_len` covers.
inline std::uint64_t tail_start(std::uint64_t size, std::uint64_t tail_len) {
  return size > tail_len ? size - tail_len : 0;
}
