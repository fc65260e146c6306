/*
 * Turns version texts into lists of numbers and orders them: parse_version trims the text, splits
 * it at each dot and reads each part through part_value, and is_newer compares the two lists with
 * the vector's lexicographic ordering.
 */
#include "update/version.h"

#include <charconv>

const std::string_view CURRENT_VERSION = KESTROW_VERSION;

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_space(text.back()))
    text.remove_suffix(1);
  return text;
}

std::uint32_t part_value(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  // from_chars alone would take a sign or stop early; only a whole run of digits is a number.
  if (part.empty() || part.front() < '0' || part.front() > '9') return 0;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // A part above 4294967295 also fails here as out of range, so "1.99999999999" reads as (1, 0).
  if (error != std::errc() || end != part.data() + part.size()) return 0;
  return value;
}

}  // namespace

VersionValue parse_version(std::string_view text) {
  text = trimmed(text);
  VersionValue value;
  for (;;) {
    const auto dot = text.find('.');
    value.push_back(part_value(text.substr(0, dot)));
    if (dot == std::string_view::npos) return value;
    text.remove_prefix(dot + 1);
  }
}

bool is_newer(std::string_view candidate, std::string_view than) {
  return parse_version(candidate) > parse_version(than);
}
