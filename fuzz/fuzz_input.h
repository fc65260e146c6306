#pragma once
// What every fuzz target shares: reading typed values off the front of the fuzzer's bytes, and
// stopping the run loudly when a property does not hold.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/api_client.h"

namespace fuzz {

// A property that must hold for every input; a violation ends the run as a crash, so the fuzzer
// keeps the input that caused it.
inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", property);
  std::abort();
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  // A number from the next bytes (little end first); zeros past the end.
  template <typename T>
  T number() {
    T value = 0;
    const std::size_t n = rest_.size() < sizeof(T) ? rest_.size() : sizeof(T);
    for (std::size_t i = 0; i < n; ++i)
      value |= static_cast<T>(static_cast<std::uint8_t>(rest_[i])) << (8 * i);
    rest_.remove_prefix(n);
    return value;
  }

  bool flag() { return (number<std::uint8_t>() & 1) != 0; }

  // Bytes up to the next NUL (which is dropped), or all that is left.
  std::string_view text() {
    const std::size_t end = rest_.find('\0');
    const std::string_view out = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return out;
  }

  std::string_view rest() {
    const std::string_view out = rest_;
    rest_ = {};
    return out;
  }

 private:
  std::string_view rest_;
};

// A reply body as the client reads it: a JSON value, or null when it is not one.
inline nlohmann::json reply_json(std::string_view body) {
  auto parsed = parse_reply_json(body);
  if (auto* value = std::get_if<nlohmann::json>(&parsed)) return std::move(*value);
  return nullptr;
}

}  // namespace fuzz
