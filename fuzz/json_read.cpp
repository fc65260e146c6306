// Any reply body through the client's JSON reader and the lenient field readers: nothing
// throws, every reader agrees with the value's own type, an integer reads back as the text it
// was written as, and a value that was read is written and read back the same (summaries are
// stored that way).
#include <string>

#include "api/json_read.h"
#include "fuzz_input.h"

namespace {

using nlohmann::json;

void check(const json& v, std::size_t depth) {
  fuzz::require(json_read::as_text(&v).has_value() == v.is_string(), "text only for strings");
  if (auto n = json_read::as_integer(&v)) {
    fuzz::require(v.is_number_integer(), "integers only from integer numbers");
    fuzz::require(v.dump() == std::to_string(*n), "an integer reads as it was written");
  } else {
    fuzz::require(!v.is_number_unsigned(), "every unsigned integer reads as one");
  }
  fuzz::require(json_read::is_true(&v) == (v.is_boolean() && v.get<bool>()), "true only for true");
  fuzz::require((json_read::as_list(&v) != nullptr) == v.is_array(), "lists only for arrays");
  fuzz::require(json_read::element(v, v.is_array() ? v.size() : 0) == nullptr,
                "no element past the end");

  if (v.is_object()) {
    fuzz::require((json_read::member(v, "status") != nullptr) == v.contains("status"),
                  "a member is found exactly when it is there");
    for (const auto& [name, value] : v.items()) {
      fuzz::require(json_read::member(v, name) == &value, "a member is found in place");
      check(value, depth + 1);
    }
  } else if (v.is_array()) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      fuzz::require(json_read::element(v, i) == &v[i], "an element is found in place");
      check(v[i], depth + 1);
    }
  } else {
    fuzz::require(json_read::member(v, "status") == nullptr, "no member outside objects");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_reply_json(body);
  if (auto* why = std::get_if<std::string>(&parsed)) {
    fuzz::require(!why->empty(), "a refused reply says why");
    return 0;
  }
  const json& value = std::get<json>(parsed);
  check(value, 0);
  auto again = parse_reply_json(value.dump());
  fuzz::require(std::holds_alternative<json>(again) && std::get<json>(again) == value,
                "a value read is written and read back the same");
  return 0;
}
