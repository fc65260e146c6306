// Any "retry-after" value: the delay is the plain number it states (one leading "+" allowed)
// when it states one that fits in 64 bits, and 30 seconds otherwise.
#include <string>

#include "api/parse_reply.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const bool present = in.flag();
  const std::string header(in.rest());
  const std::uint64_t seconds = retry_after_seconds(present ? std::optional(header) : std::nullopt);
  if (!present) return fuzz::require(seconds == 30, "no header waits 30 seconds"), 0;

  std::string_view digits = header;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  const bool plain = !digits.empty() && digits.find_first_not_of("0123456789") == digits.npos;
  std::string_view significant =
      digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  if (significant.empty() && plain) significant = "0";
  const std::string max = std::to_string(UINT64_MAX);
  const bool fits =
      significant.size() < max.size() || (significant.size() == max.size() && significant <= max);
  if (plain && fits) {
    fuzz::require(std::to_string(seconds) == significant, "a plain number is the delay");
  } else {
    fuzz::require(seconds == 30, "anything else waits 30 seconds");
  }
  return 0;
}
