#pragma once
// Lenient reading of JSON values from the service: a member that is missing or of the wrong type
// counts as missing, and each caller decides what missing means.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace json_read {

// The member `name` of an object; null when `value` is not an object or lacks the member.
const nlohmann::json* member(const nlohmann::json& value, std::string_view name);

// Element `index` of an array; null when `value` is not an array or the index is out of range.
const nlohmann::json* element(const nlohmann::json& value, std::size_t index);

// A text only when the value is a JSON string.
std::optional<std::string> as_text(const nlohmann::json* value);

// An integer only when the value was written as a non-negative integer that fits in 64 bits:
// 2.5, 10.0, 1e3, -1 and "10" are all missing.
std::optional<std::uint64_t> as_integer(const nlohmann::json* value);

// True only for the JSON value true.
bool is_true(const nlohmann::json* value);

// The value when it is a JSON array, otherwise null (an empty list for the caller).
const nlohmann::json* as_list(const nlohmann::json* value);

inline std::optional<std::string> text(const nlohmann::json& v, std::string_view name) {
  return as_text(member(v, name));
}
inline std::optional<std::uint64_t> integer(const nlohmann::json& v, std::string_view name) {
  return as_integer(member(v, name));
}
inline bool is_true(const nlohmann::json& v, std::string_view name) {
  return is_true(member(v, name));
}

}  // namespace json_read
