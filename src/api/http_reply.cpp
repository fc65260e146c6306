// What both systems' HTTP agents share: how header lines are read, how header names compare and
// how a reply's header is found.
#include <algorithm>
#include <cctype>

#include "api/http_agent.h"

// Names of different lengths never match, and letters compare case-insensitively one by one; the
// cast to unsigned char keeps tolower defined for bytes above 127.
bool header_name_equals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::string> HttpReply::header(std::string_view name) const {
  for (const HttpHeader& h : headers) {
    // The first header with the name wins, and later duplicates are never returned.
    if (header_name_equals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

std::optional<HttpHeader> parse_header_line(std::string_view line) {
  // Splitting at the first colon keeps later colons in the value: "Host: a:80" gives name "Host"
  // and value "a:80".
  const auto colon = line.find(':');
  // A line with no colon is not a header, but ":x" gives an empty name.
  if (colon == std::string_view::npos) return std::nullopt;
  const auto trim = [](std::string_view text) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front()))
      text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
      text.remove_suffix(1);
    return text;
  };
  return HttpHeader{std::string(trim(line.substr(0, colon))),
                    std::string(trim(line.substr(colon + 1)))};
}
