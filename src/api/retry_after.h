#pragma once
// The service's Retry-After: how long it asks a client to stay away after a 429 (too many
// requests) or a 503 (down for a while), written as a number of seconds or as an HTTP date.

#include <cstdint>
#include <optional>
#include <string_view>

#include "api/api_error.h"
#include "api/http_agent.h"

// The moment an HTTP date names (IMF-fixdate "Sun, 06 Nov 1994 08:49:37 GMT", and the obsolete
// forms "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994" that a recipient must
// still read), as whole Unix seconds; absent for anything else.
std::optional<std::uint64_t> http_date_seconds(std::string_view text);

// The wait a Retry-After value asks for, in whole seconds from `now` (Unix seconds): a number of
// seconds (a leading "+" allowed) as it is, a date as the time from `now` until it (none once it
// has passed). Absent for a value that is neither.
std::optional<std::uint64_t> retry_after_delay(std::string_view value, std::uint64_t now);

// The wait the reply's Retry-After asks for. A date is counted from the reply's own Date header
// when it has one, so that both times come from the service's clock, else from `clock_now`.
std::optional<std::uint64_t> retry_after_of(const HttpReply& reply, std::uint64_t clock_now);

// The error of an answer, with the wait its Retry-After asks for when the answer was a 429 or a
// 503: a RateLimited error takes it as its seconds, any other keeps it in `retry_after`.
ApiError with_retry_after(ApiError error, const HttpReply& reply, std::uint64_t clock_now);

// The Unix seconds of the computer's clock, for a reply without a Date of its own.
std::uint64_t clock_now_seconds();
