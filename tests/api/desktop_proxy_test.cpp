// The desktop's proxy settings reaching libcurl: GNOME's settings, kept in memory for the test,
// name a proxy on loopback, and the requests go through it; a proxy that wants a sign-in of its
// own gives the error that says so, for plain and for tunnelled requests.

#include <arpa/inet.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "api/api_client.h"
#include "support/closed_port.h"

namespace {

// An HTTP proxy on loopback that records the first line of every request it gets and answers
// each with the same reply.
class LoopbackProxy {
 public:
  explicit LoopbackProxy(std::string reply) : reply_(std::move(reply)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackProxy() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> request_lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void serve() {
    for (;;) {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
      }
      {
        std::lock_guard lock(mutex_);
        lines_.push_back(head.substr(0, head.find("\r\n")));
      }
      const ssize_t sent = write(client, reply_.data(), reply_.size());
      (void)sent;
      close(client);
    }
  }

  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

// GNOME's proxy settings, in memory, naming the proxy for http and https; before the process's
// proxy resolver is first asked.
void use_desktop_proxy(int port) {
  setenv("GSETTINGS_BACKEND", "memory", 1);
  // GIO follows GNOME's settings on a GNOME desktop.
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  setenv("GIO_USE_PROXY_RESOLVER", "gnome", 1);
  // Nothing from the environment: what reaches the proxy came through the desktop's settings.
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
  GSettings* proxy = g_settings_new("org.gnome.system.proxy");
  g_settings_set_string(proxy, "mode", "manual");
  const gchar* none[] = {nullptr};
  g_settings_set_strv(proxy, "ignore-hosts", none);
  for (const char* scheme : {"http", "https"}) {
    GSettings* child = g_settings_get_child(proxy, scheme);
    g_settings_set_string(child, "host", "127.0.0.1");
    g_settings_set_int(child, "port", port);
    g_object_unref(child);
  }
  g_settings_sync();
  g_object_unref(proxy);
}

constexpr char kAccount[] =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 19\r\n"
    "Connection: close\r\n\r\n{\"username\": \"ana\"}";
constexpr char kWantsSignIn[] =
    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"office\"\r\n"
    "Content-Length: 0\r\nConnection: close\r\n\r\n";

TEST(DesktopProxy, RequestsGoThroughTheProxyTheDesktopNames) {
  LoopbackProxy proxy(kAccount);
  ASSERT_NE(proxy.port(), 0);
  use_desktop_proxy(proxy.port());
  // Nothing listens at the service's address: only the proxy can answer.
  ClosedPort service;
  ApiClient client(service.url(), "secret-token");
  const auto result = client.get_json("/api/v1/me");
  ASSERT_TRUE(std::holds_alternative<nlohmann::json>(result))
      << display_text(std::get<ApiError>(result));
  EXPECT_EQ(std::get<nlohmann::json>(result)["username"], "ana");
  EXPECT_EQ(proxy.request_lines(),
            std::vector<std::string>{"GET " + service.url() + "/api/v1/me HTTP/1.1"});
}

TEST(DesktopProxy, AProxyThatWantsASignInSaysSo) {
  LoopbackProxy proxy(kWantsSignIn);
  ASSERT_NE(proxy.port(), 0);
  use_desktop_proxy(proxy.port());
  ClosedPort service;
  // Plain: the proxy answers the request itself. Over https: it refuses the tunnel.
  for (const std::string& base :
       {service.url(), "https://127.0.0.1:" + std::to_string(service.port())}) {
    ApiClient client(base);
    const auto result = client.get_json("/api/v1/app/latest");
    ASSERT_TRUE(std::holds_alternative<ApiError>(result)) << base;
    const ApiError& error = std::get<ApiError>(result);
    EXPECT_EQ(error.kind, ApiErrorKind::ProxySignIn) << base << ": " << display_text(error);
    EXPECT_EQ(display_text(error),
              "The network's proxy asks for a sign-in that Kestrow cannot give");
    EXPECT_TRUE(may_pass(error)) << "asked again after the backoff";
  }
  const auto lines = proxy.request_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "CONNECT 127.0.0.1:" + std::to_string(service.port()) + " HTTP/1.1");
}

}  // namespace
