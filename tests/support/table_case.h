#pragma once
// The cases of a table test print by their `name` in gtest's listings and messages. A test file
// takes this in the namespace of its case records: `using table_case::PrintTo;`.

#include <ostream>
#include <string_view>

namespace table_case {

template <typename Case>
requires requires(const Case& c) {
  std::string_view(c.name);
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace table_case
