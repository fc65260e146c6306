#pragma once
// The save parse exchange: the service learns what a save holds from its size, time, last bytes
// and the byte ranges it asks for, never from the whole file.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/parse_reply.h"
#include "platform/file_reader.h"

namespace parse_mode {
struct Summary {
  bool operator==(const Summary&) const = default;
};
struct Full {
  bool store_personal = false;
  bool store_anonymous = false;
  bool operator==(const Full&) const = default;
};
}  // namespace parse_mode

using ParseMode = std::variant<parse_mode::Summary, parse_mode::Full>;

inline constexpr int max_parse_requests = 6;
inline constexpr std::uint64_t first_tail_bytes = 65'536;
// A summary is kept in the cache for as long as its save exists: one whose compact JSON is larger
// than this is refused as a fault of the service.
inline constexpr std::size_t max_summary_json_bytes = 64 * 1024;
// Waits for a busy or rate-limited service inside one exchange, before the last attempt.
inline constexpr int max_rate_limit_waits = 3;
// Only a service that asks for at most this long is waited for inside the exchange; a longer wait
// ends the job, so that the save waits in its backoff and other saves are not held up.
inline constexpr std::chrono::seconds kLongestWaitInPlace{120};

// How long to wait for what the service asked (at least a second, spread by the caller).
using SpreadWait = std::function<std::chrono::milliseconds(std::chrono::seconds)>;

// Bytes [start, end) of the file (nothing when end <= start); File when they cannot all be read,
// also when the file ends first.
std::variant<std::string, ApiError> read_range(const platform::ReadOnlyFile& file,
                                               std::uint64_t start, std::uint64_t end);

// Runs the exchange for one save; the whole final "ok" reply, or the error that ended it (in
// summary mode also a Server error when the reply's summary is too large to keep).
std::variant<nlohmann::json, ApiError> run_parse_exchange(ApiClient& client,
                                                          const std::filesystem::path& save,
                                                          const ParseMode& mode);

// The wait inside the exchange that the error asks for: a 429 or 503 whose Retry-After (30
// seconds for a 429 without one) is at most kLongestWaitInPlace; absent for any other error.
std::optional<std::chrono::seconds> wait_in_place(const ApiError& error);

// run_parse_exchange, repeated after the wait while the service answers busy or rate limited
// and asks for a short enough wait, at most three waits; the fourth answer is final whatever it
// is.
std::variant<nlohmann::json, ApiError> run_parse_exchange_with_retry(
    ApiClient& client, const std::filesystem::path& save, const ParseMode& mode,
    const std::function<void(std::chrono::milliseconds)>& sleep, const SpreadWait& spread = {});
