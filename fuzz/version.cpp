// Any two version texts: reading never fails and gives at least one part, the order is a strict
// order that agrees with comparing the parts, a version is never newer than itself, and the
// parts written back with dots read as the same version.
#include <string>

#include "fuzz_input.h"
#include "update/version.h"

namespace {

std::string written(const VersionValue& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i)
    out += (i ? "." : "") + std::to_string(v[i]);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string_view a = in.text();
  const std::string_view b = in.rest();
  const VersionValue va = parse_version(a);
  const VersionValue vb = parse_version(b);
  fuzz::require(!va.empty() && !vb.empty(), "every text has at least one part");
  fuzz::require(!is_newer(a, a), "no version is newer than itself");
  fuzz::require(!(is_newer(a, b) && is_newer(b, a)), "newer is one way only");
  fuzz::require(is_newer(a, b) == (va > vb), "newer compares part by part, longer after prefix");
  fuzz::require(parse_version(written(va)) == va, "the parts written back read the same");
  fuzz::require(is_newer(a) == (va > parse_version(CURRENT_VERSION)), "newer than this program");
  return 0;
}
