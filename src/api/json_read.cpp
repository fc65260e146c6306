#include "api/json_read.h"

namespace json_read {

const nlohmann::json* member(const nlohmann::json& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(name);  // looked up in place, no copy of the name
  return it == value.end() ? nullptr : &*it;
}

const nlohmann::json* element(const nlohmann::json& value, std::size_t index) {
  if (!value.is_array() || index >= value.size()) return nullptr;
  return &value[index];
}

std::optional<std::string> as_text(const nlohmann::json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::uint64_t> as_integer(const nlohmann::json* value) {
  // The parser stores every integer literal without a sign as unsigned; negative literals land
  // in the signed kind and fractions, exponents and integers beyond 64 bits in the floating
  // kind. Values built in code from a signed type are signed too, so a non-negative signed value
  // counts as well.
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

bool is_true(const nlohmann::json* value) {
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

const nlohmann::json* as_list(const nlohmann::json* value) {
  return value != nullptr && value->is_array() ? value : nullptr;
}

}  // namespace json_read
