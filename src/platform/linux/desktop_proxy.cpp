#include "platform/desktop_proxy.h"

#include <gio/gio.h>

#include <string_view>

namespace platform {
namespace {

// The proxies libcurl speaks, as GIO's resolvers name them.
bool spoken_by_the_client(std::string_view proxy) {
  for (std::string_view scheme :
       {"http://", "https://", "socks5://", "socks5h://", "socks4://", "socks4a://"}) {
    if (proxy.starts_with(scheme)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> desktop_proxy_for(const std::string& url) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (resolver == nullptr) return std::nullopt;
  gchar** proxies = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, nullptr);
  if (proxies == nullptr) return std::nullopt;
  std::optional<std::string> chosen;
  // In the resolver's order of preference; "direct://" first means no proxy.
  for (gchar** proxy = proxies; *proxy != nullptr; ++proxy) {
    const std::string_view name(*proxy);
    if (name == "direct://") break;
    if (spoken_by_the_client(name)) {
      chosen = std::string(name);
      break;
    }
  }
  g_strfreev(proxies);
  return chosen;
}

}  // namespace platform
