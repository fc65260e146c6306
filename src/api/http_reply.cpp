// What both systems' HTTP agents share: how header names compare and how a reply's header is found.
#include <algorithm>
#include <cctype>

#include "api/http_agent.h"

bool header_name_equals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::string> HttpReply::header(std::string_view name) const {
  for (const HttpHeader& h : headers) {
    if (header_name_equals(h.name, name)) return h.value;
  }
  return std::nullopt;
}
