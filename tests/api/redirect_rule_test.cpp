// The redirect rule on its own: where a request may go after a redirect and whether the token goes
// with it. The same cases run in the Linux and the Windows test programs; the agents' own tests
// (api_client_test.cpp) show each system's transport obeying it.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "api/http_address.h"
#include "api/redirect_rule.h"

namespace {

// The service address that every case uses unless it names its own. A token may go only to this
// origin, so the cases for a plain-http local service override it through their service field.
constexpr const char* kService = "https://kestrow.example";

// A flat copy of a RedirectDecision, so that the expected and the actual outcome can be compared
// through describe as one string.
struct Decision {
  // The order of the enumerators matters: describe uses each one's integer value as an index into
  // its name table, so WithToken, WithoutToken and Refused must stay 0, 1 and 2 in that order.
  enum class Kind { WithToken, WithoutToken, Refused } kind;
  std::string text;  // the address followed, or the reason of a refusal
};

// These builders write the expected decisions. Each takes its string by value and moves it into
// the Decision.
Decision with_token(std::string url) {
  return {Decision::Kind::WithToken, std::move(url)};
}
Decision without_token(std::string url) {
  return {Decision::Kind::WithoutToken, std::move(url)};
}
Decision refused(std::string reason) {
  return {Decision::Kind::Refused, std::move(reason)};
}

// Tries each follow alternative in turn and treats anything else as a refusal. If the variant held
// none of the three, std::get would throw std::bad_variant_access.
Decision decision_of(const RedirectDecision& d) {
  if (const auto* w = std::get_if<FollowWithToken>(&d)) return with_token(w->url);
  if (const auto* wo = std::get_if<FollowWithoutToken>(&d)) return without_token(wo->url);
  return refused(std::get<RefuseRedirect>(d).reason);
}

// Joins the kind and the text so that a single EXPECT_EQ shows both when it fails. For example, a
// refusal with kDowngrade prints "refused: redirect from https to http refused".
std::string describe(const Decision& d) {
  const char* kinds[] = {"with token", "without token", "refused"};
  return std::string(kinds[static_cast<int>(d.kind)]) + ": " + d.text;
}

// One redirect hop with the outcome it must give. Only the last two fields have defaults, so a
// case that sets service must also spell out followed.
struct Case {
  const char* what;
  const char* current;   // the address that answered with the redirect
  const char* location;  // its Location header
  // Set true for a call to the service's API, which is refused rather than sent to another origin.
  // Set false for a download, which may leave the origin but then goes without the token.
  bool api_call;
  Decision expected;
  // The number of redirects already taken before this hop. A value of 9 makes this hop the tenth,
  // which is still followed; a value of 10 makes it the eleventh, which is refused.
  int followed = 0;
  const char* service = kService;
};

// Refusal reasons are compared as whole text, so any change in the rule's wording must be copied
// here. kElsewhere is the only one taken from the rule's own constant.
const std::string kNotHttp = "redirect to an address that is not http or https";
const std::string kDowngrade = "redirect from https to http refused";
const std::string kElsewhere = std::string(redirected_to_another_site);
// The reason given when a download over plain http would move to another origin.
const std::string kPlainElsewhere = "redirect to another site without https";

// Each case decides one hop on its own, with no state kept between cases, so the cases can be
// listed in any order.
TEST(RedirectRule, DecidesEveryHop) {
  const Case cases[] = {
      // Within the service: followed with the token, relative forms resolved.
      {"absolute, same origin", "https://kestrow.example/api/v1/me",
       "https://kestrow.example/api/v1/me2", true,
       with_token("https://kestrow.example/api/v1/me2")},
      {"absolute path", "https://kestrow.example/api/v1/me", "/api/v1/account", true,
       with_token("https://kestrow.example/api/v1/account")},
      {"relative path", "https://kestrow.example/api/v1/saves/parse", "retry?n=2", true,
       with_token("https://kestrow.example/api/v1/saves/retry?n=2")},
      {"dot segments", "https://kestrow.example/api/v1/saves", "../../v2/./saves", true,
       with_token("https://kestrow.example/v2/saves")},
      {"dot segments never climb above the root", "https://kestrow.example/a", "../../../b", true,
       with_token("https://kestrow.example/b")},
      {"query only", "https://kestrow.example/api/v1/saves?page=1", "?page=2", true,
       with_token("https://kestrow.example/api/v1/saves?page=2")},
      {"empty: the same address again", "https://kestrow.example/api/v1/me?x=1", "", true,
       with_token("https://kestrow.example/api/v1/me?x=1")},
      {"fragment dropped", "https://kestrow.example/api/v1/me", "/api/v1/me#top", true,
       with_token("https://kestrow.example/api/v1/me")},
      {"scheme and host in capitals, default port written", "https://kestrow.example/x",
       "HTTPS://Kestrow.EXAMPLE:443/y", true, with_token("https://kestrow.example/y")},
      {"network-path reference to the service", "https://kestrow.example/x", "//kestrow.example/y",
       true, with_token("https://kestrow.example/y")},
      {"user name in the target is not sent on", "https://kestrow.example/x",
       "https://someone:pw@kestrow.example/y", true, with_token("https://kestrow.example/y")},
      {"bytes outside ASCII in the path escaped", "https://kestrow.example/x", "/caf\xc3\xa9", true,
       with_token("https://kestrow.example/caf%C3%A9")},

      // The token's origin: scheme, host and port all count.
      {"another port", "https://kestrow.example/x", "https://kestrow.example:8443/y", false,
       without_token("https://kestrow.example:8443/y")},
      {"another host", "https://kestrow.example/x", "https://cdn.kestrow.example/y", false,
       without_token("https://cdn.kestrow.example/y")},
      {"a host that only begins like the service's", "https://kestrow.example/x",
       "https://kestrow.example.evil.test/y", false,
       without_token("https://kestrow.example.evil.test/y")},
      {"network-path reference elsewhere", "https://kestrow.example/x", "//cdn.example/y", false,
       without_token("https://cdn.example/y")},
      {"back to the service from elsewhere: no token", "https://cdn.example/y",
       "https://kestrow.example/z", false, without_token("https://kestrow.example/z")},
      {"http service, same origin", "http://127.0.0.1:8080/api/v1/me", "/api/v1/other", true,
       with_token("http://127.0.0.1:8080/api/v1/other"), 0, "http://127.0.0.1:8080"},
      {"http service, other port", "http://127.0.0.1:8080/api/v1/me",
       "http://127.0.0.1:8081/api/v1/me", true, refused(kElsewhere), 0, "http://127.0.0.1:8080"},
      {"http service, https on its host is another origin", "http://127.0.0.1:8080/x",
       "https://127.0.0.1:8080/y", false, without_token("https://127.0.0.1:8080/y"), 0,
       "http://127.0.0.1:8080"},
      {"IPv6 literal, same origin", "http://[::1]:8080/x", "/y", true,
       with_token("http://[::1]:8080/y"), 0, "http://[::1]:8080"},

      // An API call never leaves the service.
      {"API call to another host", "https://kestrow.example/api/v1/me",
       "https://evil.example/api/v1/me", true, refused(kElsewhere)},
      {"API call to another port", "https://kestrow.example/api/v1/me",
       "https://kestrow.example:444/api/v1/me", true, refused(kElsewhere)},

      // Never down to http.
      {"https to http, same host", "https://kestrow.example/x", "http://kestrow.example/x", true,
       refused(kDowngrade)},
      {"https to http, download", "https://kestrow.example/dl", "http://cdn.example/dl", false,
       refused(kDowngrade)},
      {"download elsewhere over http", "http://127.0.0.1:8080/dl", "http://127.0.0.1:9090/dl",
       false, refused(kPlainElsewhere), 0, "http://127.0.0.1:8080"},

      // What is not an http or https address, or could be read two ways.
      {"ftp", "https://kestrow.example/x", "ftp://kestrow.example/x", false, refused(kNotHttp)},
      {"javascript", "https://kestrow.example/x", "javascript:alert(1)", false, refused(kNotHttp)},
      {"backslash", "https://kestrow.example/x", "/\\evil.example/y", false, refused(kNotHttp)},
      {"space", "https://kestrow.example/x", "/a b", false, refused(kNotHttp)},
      {"control character", "https://kestrow.example/x", "/a\tb", false, refused(kNotHttp)},
      {"no host", "https://kestrow.example/x", "https:///y", false, refused(kNotHttp)},
      {"port zero", "https://kestrow.example/x", "https://kestrow.example:0/y", false,
       refused(kNotHttp)},
      {"port too large", "https://kestrow.example/x", "https://kestrow.example:65536/y", false,
       refused(kNotHttp)},
      {"escaped host", "https://kestrow.example/x", "https://kestrow%2eexample/y", false,
       refused(kNotHttp)},
      {"host outside ASCII", "https://kestrow.example/x", "https://k\xc3\xa9strow.example/y", false,
       refused(kNotHttp)},

      // At most ten redirects.
      {"the tenth", "https://kestrow.example/x", "/y", true,
       with_token("https://kestrow.example/y"), 9},
      {"the eleventh", "https://kestrow.example/x", "/y", true,
       refused("Maximum (10) redirects followed"), 10},
  };
  for (const Case& c : cases) {
    // RedirectHop takes its fields in this order: service, current address, Location, redirects
    // already followed, and whether it is an API call.
    const Decision got = decision_of(
        decide_redirect(RedirectHop{c.service, c.current, c.location, c.followed, c.api_call}));
    // c.what names the failing case, because the table's rows are otherwise hard to tell apart in
    // the output.
    EXPECT_EQ(describe(got), describe(c.expected)) << c.what;
  }
}

// The cases show that a POST becomes a GET after 301, 302 and 303, that a GET stays a GET after
// 303, and that 307 and 308 keep the method.
TEST(RedirectRule, MethodAfterARedirect) {
  struct Case {
    int status;
    const char* method;
    bool becomes_get;
  } cases[] = {
      {301, "POST", true},  {302, "POST", true},  {303, "POST", true}, {303, "GET", true},
      {307, "POST", false}, {308, "POST", false}, {301, "GET", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redirect_becomes_get(c.status, c.method), c.becomes_get)
        << c.status << " " << c.method;
  }
  // Only these five statuses count as redirects.
  for (const int status : {301, 302, 303, 307, 308})
    EXPECT_TRUE(is_redirect_status(status)) << status;
  // 300, 304, 305 and 306 are in the 3xx range but are not followed.
  for (const int status : {200, 300, 304, 305, 306, 309, 401})
    EXPECT_FALSE(is_redirect_status(status)) << status;
}

TEST(HttpAddress, OriginsCompareSchemeHostAndPort) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"http://a.example/x", "http://a.example:80/y?z", true},
      {"https://A.Example/", "https://a.example:443", true},
      {"https://a.example:", "https://a.example", true},
      {"http://a.example", "https://a.example", false},
      {"https://a.example", "https://a.example:8443", false},
      {"https://a.example", "https://b.example", false},
      {"https://a.example", "https://a.example.evil.test", false},
      {"https://user@a.example", "https://a.example", true},
      {"https://a.example@b.example", "https://a.example", false},
      {"http://[::1]:80/", "http://[::1]/", true},
      {"not a url", "not a url", false},
  };
  // An address that does not parse is never the same origin, not even as itself, as the last row
  // shows.
  for (const Case& c : cases)
    EXPECT_EQ(same_origin(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
