/*
 * Parses and resolves http and https addresses in three steps. split cuts a string into scheme,
 * authority, path and query, and refuses control characters, spaces and backslashes.
 * remove_dot_segments works out "." and "..". address_from turns the pieces into an HttpAddress,
 * with origin_from checking host and port and escaped writing bytes outside ASCII as %XX.
 * parse_http_address runs these steps on one string, resolve_http_address first merges a reference
 * with its base, and same_origin compares the origins of two parsed addresses.
 */
#include "api/http_address.h"

#include <cctype>

namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An address reference taken apart as the standard for URIs does, before anything is resolved.
struct Reference {
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
};

// Control characters, spaces and backslashes are read differently by different parsers (some
// take a backslash for a slash, some cut at a space), so an address with any is refused.
bool has_ambiguous_characters(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f || c == '\\') return true;
  }
  return false;
}

std::optional<Reference> split(std::string_view text) {
  if (has_ambiguous_characters(text)) return std::nullopt;
  // The fragment goes first, so a ':' or '?' after '#' never counts as a scheme or query
  // separator.
  text = text.substr(0, text.find('#'));
  Reference ref;
  // A scheme is taken only when a ':' comes before any '/' or '?' and the text starts with a
  // letter: "a/b:c" and "1x:y" have none and are read as paths.
  const auto colon = text.find_first_of(":/?");
  if (colon != std::string_view::npos && text[colon] == ':' && colon > 0 && is_alpha(text[0])) {
    const std::string_view scheme = text.substr(0, colon);
    for (const char c : scheme) {
      if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    ref.scheme = lower(scheme);
    text.remove_prefix(colon + 1);
  }
  if (text.starts_with("//")) {
    text.remove_prefix(2);
    // The authority runs to the first '/' or '?', or to the end: "//h:8?x" gives authority "h:8"
    // and leaves "?x".
    const auto end = text.find_first_of("/?");
    ref.authority = std::string(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  const auto question = text.find('?');
  ref.path = std::string(text.substr(0, question));
  if (question != std::string_view::npos) ref.query = std::string(text.substr(question + 1));
  return ref;
}

// "." and ".." segments of a path worked out, as the standard for URIs does.
std::string remove_dot_segments(std::string_view in) {
  std::string out;
  auto drop_last_segment = [&out] {
    const auto slash = out.rfind('/');
    out.resize(slash == std::string::npos ? 0 : slash);
  };
  while (!in.empty()) {
    // Example: "/a/b/../c" appends "/a" and "/b", then "/../c" becomes "/c" and drops "/b", then
    // "/c" is appended, giving "/a/c".
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      in.remove_prefix(3);
      drop_last_segment();
    } else if (in == "/..") {
      in = "/";
      drop_last_segment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // The search starts at 1 so that a leading '/' stays with its segment.
      const auto next = in.find('/', 1);
      const std::string_view segment = in.substr(0, next);
      out += segment;
      in.remove_prefix(segment.size());
    }
  }
  return out;
}

// The origin named by an authority ("user@host:port"); the user part is not part of it.
std::optional<Origin> origin_from(const std::string& scheme, std::string_view authority) {
  std::uint16_t port = 0;
  if (scheme == "http") {
    port = 80;
  } else if (scheme == "https") {
    port = 443;
  } else {
    return std::nullopt;
  }
  // The last '@' ends the user part, so "u@x@h" leaves host "h".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host;
  std::string_view rest;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    // "[]" is refused; the brackets stay part of the host.
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    for (const char c : authority.substr(1, close - 1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
        return std::nullopt;
      }
    }
    host = authority.substr(0, close + 1);
    rest = authority.substr(close + 1);
  } else {
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    // rest is empty or starts with the ':' before the port.
    rest = authority.substr(host.size());
    if (host.empty()) return std::nullopt;
    for (const char c : host) {
      if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '.' && c != '_') return std::nullopt;
    }
  }
  if (!rest.empty()) {
    if (rest.front() != ':') return std::nullopt;
    rest.remove_prefix(1);
    if (!rest.empty()) {  // "host:" keeps the default port
      // More than five digits are refused before summing, so value cannot overflow; "h:8080" gives
      // 8080, while "h:0" and "h:70000" are refused.
      if (rest.size() > 5) return std::nullopt;
      unsigned value = 0;
      for (const char c : rest) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
      }
      if (value == 0 || value > 65535) return std::nullopt;
      port = static_cast<std::uint16_t>(value);
    }
  }
  return Origin{scheme, lower(host), port};
}

// Bytes outside ASCII in a path or query, written as %XX so that every parser reads them alike.
std::string escaped(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x80, '%' among them, pass unchanged, so existing escapes stay; byte 0xC3
    // becomes "%C3".
    if (byte < 0x80) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xf];
    }
  }
  return out;
}

std::optional<HttpAddress> address_from(const Reference& ref) {
  if (!ref.scheme || !ref.authority) return std::nullopt;
  auto origin = origin_from(*ref.scheme, *ref.authority);
  if (!origin) return std::nullopt;
  HttpAddress address{std::move(*origin), escaped(ref.path.empty() ? "/" : ref.path)};
  if (address.target.front() != '/') return std::nullopt;
  if (ref.query) {
    address.target += '?';
    address.target += escaped(*ref.query);
  }
  return address;
}

}  // namespace

std::string HttpAddress::text() const {
  const bool default_port = (origin.scheme == "http" && origin.port == 80) ||
                            (origin.scheme == "https" && origin.port == 443);
  std::string out = origin.scheme + "://" + origin.host;
  if (!default_port) {
    out += ':';
    out += std::to_string(origin.port);
  }
  out += target;
  return out;
}

std::optional<HttpAddress> parse_http_address(std::string_view url) {
  auto ref = split(url);
  if (!ref) return std::nullopt;
  ref->path = remove_dot_segments(ref->path);
  return address_from(*ref);
}

std::optional<HttpAddress> resolve_http_address(std::string_view base, std::string_view reference) {
  auto b = split(base);
  auto r = split(reference);
  // The base must itself make an http or https address; the reference only has to split.
  if (!b || !r || !address_from(*b)) return std::nullopt;
  Reference t;
  // A reference with a scheme ignores the base entirely.
  if (r->scheme) {
    t = std::move(*r);
    t.path = remove_dot_segments(t.path);
  } else {
    t.scheme = b->scheme;
    if (r->authority) {
      t.authority = r->authority;
      t.path = remove_dot_segments(r->path);
      t.query = r->query;
    } else {
      t.authority = b->authority;
      if (r->path.empty()) {
        t.path = remove_dot_segments(b->path);
        t.query = r->query ? r->query : b->query;
      } else if (r->path.front() == '/') {
        t.path = remove_dot_segments(r->path);
        t.query = r->query;
      } else {
        // Merged with the base's path up to its last "/" (or "/" when the base has none).
        const auto slash = b->path.rfind('/');
        // Example: base "/a/b" and reference "c/../d" merge to "/a/c/../d", which becomes "/a/d".
        const std::string merged =
            slash == std::string::npos ? "/" + r->path : b->path.substr(0, slash + 1) + r->path;
        t.path = remove_dot_segments(merged);
        t.query = r->query;
      }
    }
  }
  return address_from(t);
}

bool same_origin(std::string_view a, std::string_view b) {
  const auto x = parse_http_address(a);
  const auto y = parse_http_address(b);
  // If either address fails to parse, the result is false, even for two equal strings.
  return x && y && x->origin == y->origin;
}
