#pragma once
// Web addresses as the HTTP agents see them: an http or https address taken apart into its origin
// and target, a relative address resolved against the one it was found on, and origins compared.
// Strict on purpose: whatever two parsers could read differently (a backslash, a space, a
// character outside ASCII in the host, a host in odd notation) is not an address here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The scheme, host and port of an address, the scheme and host in lower case and the scheme's
// default port filled in.
struct Origin {
  std::string scheme;  // "http" or "https"
  std::string host;    // a name, dotted numbers, or an IPv6 literal in brackets
  std::uint16_t port = 0;
  bool operator==(const Origin&) const = default;
};

// An absolute http or https address without user name, password or fragment.
struct HttpAddress {
  Origin origin;
  std::string target;  // path and query, always starting with "/"

  // The address written out again: scheme, host, the port when it is not the scheme's default,
  // and the target.
  std::string text() const;
};

// The address, when `url` is an absolute http or https address.
std::optional<HttpAddress> parse_http_address(std::string_view url);

// `reference` (absolute, or relative such as "/x", "../y", "?q" or "//host/z") resolved against
// `base`, when both make an http or https address.
std::optional<HttpAddress> resolve_http_address(std::string_view base, std::string_view reference);

// True when both are http or https addresses with the same scheme, host and port.
bool same_origin(std::string_view a, std::string_view b);
