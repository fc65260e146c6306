#pragma once
// Reading the program's own JSON files: exactly one value, nothing but whitespace around it, and
// a record of every key repeated inside one object (the later member wins in the value).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct StrictJson {
  nlohmann::json value;
  // For each repeated key: the names leading from the top to the object holding it (array
  // elements by their index in decimal), followed by the key itself.
  std::vector<std::vector<std::string>> repeated_keys;
};

// Absent when the bytes are not one JSON value with nothing but whitespace around it (a NUL byte
// or a byte-order mark anywhere makes them damaged), are not valid UTF-8, or nest arrays and
// objects more than `max_depth` deep.
std::optional<StrictJson> parse_strict_json(std::string_view bytes, std::size_t max_depth);

// True when some key was repeated in the object reached by `parents` and is one of `keys`.
bool has_repeated_key(const StrictJson& parsed, const std::vector<std::string>& parents,
                      const std::vector<std::string_view>& keys);
