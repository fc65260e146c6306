#pragma once
// Where a request may go when it is answered with a redirect, and whether the bearer token goes
// with it: the one rule that every HTTP agent asks at every hop, so that the token's road is
// decided in one place.

#include <string>
#include <string_view>
#include <variant>

// Redirects followed for one request, at most.
inline constexpr int max_redirects = 10;

// Why an API call that the service sent to another origin ends, as a network error: what answers
// there is not the service, and its reply must never be taken for the account's.
inline constexpr std::string_view redirected_to_another_site =
    "the service redirected to another site";

struct RedirectHop {
  std::string_view service;   // the address the request was made for: its origin is the service's
  std::string_view current;   // the address that answered with the redirect
  std::string_view location;  // its Location header as sent: absolute or relative
  int followed = 0;           // redirects already followed for this request
  bool api_call = true;       // an API call never leaves the service's origin
};

// Go on to `url` (absolute, written out plainly), with the token when the request has one.
struct FollowWithToken {
  std::string url;
  bool operator==(const FollowWithToken&) const = default;
};
// Go on to `url` without the token.
struct FollowWithoutToken {
  std::string url;
  bool operator==(const FollowWithoutToken&) const = default;
};
// The request ends here as a transport failure with `reason` as its text.
struct RefuseRedirect {
  std::string reason;
  bool operator==(const RefuseRedirect&) const = default;
};
using RedirectDecision = std::variant<FollowWithToken, FollowWithoutToken, RefuseRedirect>;

// At most `max_redirects`; never from https to http; the token only from the service's origin to
// the service's origin; an API call only within the service's origin; any other request (the
// installer download) to another origin only over https and without the token.
RedirectDecision decide_redirect(const RedirectHop& hop);

// True for the statuses that redirect: 301, 302, 303, 307 and 308.
bool is_redirect_status(int status);

// True when the request goes on as a GET without its body, as browsers do: after a 303 always,
// after a 301 or 302 when it was a POST.
bool redirect_becomes_get(int status, std::string_view method);
