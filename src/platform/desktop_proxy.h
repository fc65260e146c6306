#pragma once
// The proxy the desktop names for an address: GNOME's or KDE's settings, a proxy
// auto-configuration file, or the portal inside a sandbox, as the system's proxy resolver reads
// them. Used by the HTTP agent on libcurl; on Windows the HTTP agent follows the system's settings
// by itself.

#include <optional>
#include <string>

namespace platform {

// The proxy for a request to `url`, as an address the HTTP client takes ("http://host:port",
// "socks5://host:port"); absent for a direct connection, for a resolver that cannot answer, and
// for a proxy of a kind the client does not speak. Blocks while the resolver works (a proxy
// auto-configuration file may be fetched): call it off the user interface's thread.
std::optional<std::string> desktop_proxy_for(const std::string& url);

}  // namespace platform
