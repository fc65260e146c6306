#pragma once
// Reading the program's own JSON files strictly: exactly one value with nothing but whitespace
// around it (a NUL byte or a byte-order mark anywhere makes the bytes damaged), valid UTF-8
// throughout, and arrays and objects nested no deeper than the file allows. The values are read
// in place from the parsed document, so only what the program keeps is copied out of it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <simdjson.h>
#include <nlohmann/json.hpp>

class StrictJson {
 public:
  // Absent when the bytes are damaged in any of the ways above, or nest deeper than `max_depth`
  // ("[]" nests one deep, "[[1]]" two).
  static std::optional<StrictJson> parse(std::string_view bytes, std::size_t max_depth);

  // The value; it lives as long as this object.
  simdjson::dom::element root() const { return root_; }

 private:
  StrictJson(std::unique_ptr<simdjson::dom::parser> parser, simdjson::dom::element root)
      : parser_(std::move(parser)), root_(root) {}

  std::unique_ptr<simdjson::dom::parser> parser_;  // holds the document that `root_` is in
  simdjson::dom::element root_;
};

// The elements of a value known to be an array, and the members of one known to be an object,
// as values of their own (so that a loop over them outlives no temporary).
inline simdjson::dom::array items_of(simdjson::dom::element array) {
  return array.get_array().value_unsafe();
}
inline simdjson::dom::object members_of(simdjson::dom::element object) {
  return object.get_object().value_unsafe();
}

// Finds the members of `object` named in `keys`, each in the same place of `found`; other
// members are skipped. False when one of the named members occurs more than once.
bool known_members(simdjson::dom::object object, std::span<const std::string_view> keys,
                   std::span<std::optional<simdjson::dom::element>> found);

// A whole number that is not negative and fits in 64 bits; absent for anything else, including
// numbers written with a fraction or an exponent (1.5, 1e3, 10.0).
std::optional<std::uint64_t> whole_number(simdjson::dom::element value);

// The value in the JSON model the program keeps. Of a member name repeated in one object the
// later member wins; whole numbers that are not negative are unsigned, as the JSON library's own
// parser makes them.
nlohmann::json to_json(simdjson::dom::element value);
