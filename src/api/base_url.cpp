#include "api/base_url.h"

#ifndef KESTROW_BASE_URL
#error "KESTROW_BASE_URL must be set by the build"
#endif

std::string built_in_base_url() {
  return KESTROW_BASE_URL;
}

std::string host_of_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // A user name and password before the host are not part of it.
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return std::string(rest);
}

std::string site_host() {
  return host_of_url(built_in_base_url());
}
