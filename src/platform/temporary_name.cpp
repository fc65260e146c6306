/*
 * Makes and recognises the names of temporary files beside a target, with a random 16-digit
 * lowercase hexadecimal part between the name and ".tmp". The matcher accepts exactly that shape,
 * or the bare ".tmp" suffix.
 */
#include "platform/temporary_name.h"

#include <algorithm>
#include <random>

namespace platform {
namespace {

constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomDigits = 16;

// Lowercase only, as temporary_name writes, so an uppercase digit is no match.
bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::string temporary_name(std::string_view name) {
  // The system's random source: a name nobody can guess ahead of the write.
  std::random_device source;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string out(name);
  out += '.';
  for (std::size_t i = 0; i < kRandomDigits; ++i)
    out += "0123456789abcdef"[digit(source)];
  out += kSuffix;
  return out;
}

bool is_temporary_name_of(std::string_view entry, std::string_view name) {
  if (entry.size() < name.size() || entry.substr(0, name.size()) != name) return false;
  entry.remove_prefix(name.size());
  if (entry == kSuffix) return true;
  // After the name, only a dot, 16 digits and ".tmp" may remain, which is 21 characters, as in
  // ".0123456789abcdef.tmp".
  if (entry.size() != 1 + kRandomDigits + kSuffix.size() || entry.front() != '.' ||
      entry.substr(1 + kRandomDigits) != kSuffix) {
    return false;
  }
  const std::string_view digits = entry.substr(1, kRandomDigits);
  return std::all_of(digits.begin(), digits.end(), is_hex_digit);
}

}  // namespace platform
