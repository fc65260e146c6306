// How a request goes on after a redirect, the same for every HTTP agent.
#include "api/http_agent.h"
#include "api/redirect_rule.h"

// The first hop copies the request's URL, method, body and headers, sends the bearer token only
// when the request has one, and starts the redirect count at 0.
HttpHop HttpHop::first(const HttpRequest& request) {
  return HttpHop{request.url,
                 request.method,
                 request.body,
                 request.headers,
                 request.bearer_token.has_value(),
                 0};
}

std::optional<std::variant<HttpHop, HttpFailure>> next_hop(
    const HttpRequest& request, const HttpHop& hop, int status,
    const std::optional<std::string>& location) {
  // No next hop when the status is not a redirect or the reply names no Location.
  if (!is_redirect_status(status) || !location) return std::nullopt;
  // The decision sees the original request URL as well as the current hop's URL, so its rules can
  // compare the target against where the chain began.
  const RedirectDecision decision = decide_redirect(
      RedirectHop{request.url, hop.url, *location, hop.redirects, request.api_call});
  if (const auto* refused = std::get_if<RefuseRedirect>(&decision)) {
    return HttpFailure{refused->reason};
  }
  // The next hop starts as a copy of this one, so method, body and headers carry over unless
  // changed below.
  HttpHop next = hop;
  next.redirects += 1;
  if (const auto* with = std::get_if<FollowWithToken>(&decision)) {
    next.url = with->url;
    // The token goes along only when the decision allows it and the request has one.
    next.with_token = request.bearer_token.has_value();
  } else {
    next.url = std::get<FollowWithoutToken>(decision).url;
    next.with_token = false;
  }
  // Turning the request into a GET drops the body, and with it the Content-Type header that
  // described that body.
  if (redirect_becomes_get(status, hop.method)) {
    next.method = "GET";
    next.body = {};
    std::erase_if(next.headers,
                  [](const HttpHeader& h) { return header_name_equals(h.name, "Content-Type"); });
  }
  return next;
}
