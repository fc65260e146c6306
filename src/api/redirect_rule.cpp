/*
 * Decides each redirect hop through a fixed order of checks: first the hop count, then that both
 * addresses are http or https, then that no step goes from https to http, and last the origin
 * tests against the service address.
 */
#include "api/redirect_rule.h"

#include <optional>

#include "api/http_address.h"

RedirectDecision decide_redirect(const RedirectHop& hop) {
  if (hop.followed >= max_redirects) {
    std::string reason = "Maximum (";
    reason += std::to_string(max_redirects);
    reason += ") redirects followed";
    return RefuseRedirect{std::move(reason)};
  }
  const auto current = parse_http_address(hop.current);
  const auto next = resolve_http_address(hop.current, hop.location);
  if (!current || !next) return RefuseRedirect{"redirect to an address that is not http or https"};
  if (current->origin.scheme == "https" && next->origin.scheme == "http") {
    return RefuseRedirect{"redirect from https to http refused"};
  }
  const auto service = parse_http_address(hop.service);
  // Compares whole origins, so another scheme or port on the same host counts as another site. An
  // unparsable service address matches nothing.
  const auto on_service = [&](const HttpAddress& address) {
    return service && address.origin == service->origin;
  };
  if (on_service(*next)) {
    // A hop that another site chose never carries the token, even back to the service.
    if (on_service(*current)) return FollowWithToken{next->text()};
    return FollowWithoutToken{next->text()};
  }
  if (hop.api_call) return RefuseRedirect{std::string(redirected_to_another_site)};
  if (next->origin.scheme != "https")
    return RefuseRedirect{"redirect to another site without https"};
  return FollowWithoutToken{next->text()};
}

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A 307 or 308 keeps its method and body.
bool redirect_becomes_get(int status, std::string_view method) {
  return status == 303 || (method == "POST" && (status == 301 || status == 302));
}
