// The HTTP agent on libcurl.

#include <curl/curl.h>

#include <optional>

#include "api/http_agent.h"
#include "platform/desktop_proxy.h"
#include "platform/shared_library.h"

namespace {

// The functions of libcurl that the agent calls. The library, and the TLS, name-resolution and
// compression libraries under it, are loaded with the first request rather than with the
// program: a program that is signed out never sends one, and every start would otherwise pay for
// loading them, in time before the first frame and in memory.
struct Curl {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_reset) easy_reset;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

template <typename Function>
bool find(platform::SharedLibrary library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(platform::library_function(library, name));
  return function != nullptr;
}

// libcurl, loaded and initialised on the first call from any thread; null when it cannot be
// loaded, and then every request fails.
const Curl* curl() {
  static const std::optional<Curl> loaded = []() -> std::optional<Curl> {
    const platform::SharedLibrary library = platform::load_library("libcurl.so.4");
    Curl c{};
    const bool found = find(library, "curl_global_init", c.global_init) &&
                       find(library, "curl_easy_init", c.easy_init) &&
                       find(library, "curl_easy_cleanup", c.easy_cleanup) &&
                       find(library, "curl_easy_reset", c.easy_reset) &&
                       find(library, "curl_easy_setopt", c.easy_setopt) &&
                       find(library, "curl_easy_perform", c.easy_perform) &&
                       find(library, "curl_easy_getinfo", c.easy_getinfo) &&
                       find(library, "curl_easy_strerror", c.easy_strerror) &&
                       find(library, "curl_slist_append", c.slist_append) &&
                       find(library, "curl_slist_free_all", c.slist_free_all);
    if (!found || c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::nullopt;
    return c;
  }();
  return loaded ? &*loaded : nullptr;
}

// No reply needs more: a server that sends more headers would only make the client hold them.
constexpr std::size_t kMaxHeaderLines = 100;
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

struct Transfer {
  std::string body;
  std::uint64_t max_bytes = 0;
  bool over_limit = false;
  std::vector<HttpHeader> headers;
  std::size_t header_lines = 0;  // of this request, every response head together
  std::size_t header_bytes = 0;
  bool too_many_headers = false;
  const std::atomic<bool>* cancel = nullptr;
};

// Called by libcurl often while a transfer runs, also when no byte moves: a non-zero answer ends
// the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<const Transfer*>(user);
  return transfer->cancel != nullptr && transfer->cancel->load() ? 1 : 0;
}

// Stops the transfer at the first byte past the limit instead of reading the rest.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (n > transfer->max_bytes - transfer->body.size()) {
    transfer->over_limit = true;
    return 0;
  }
  transfer->body.append(data, n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  transfer->header_bytes += n;
  if (line != "\r\n" && line != "\n" && !line.starts_with("HTTP/")) ++transfer->header_lines;
  if (transfer->header_lines > kMaxHeaderLines || transfer->header_bytes > kMaxHeaderBytes) {
    transfer->too_many_headers = true;
    return 0;  // ends the transfer
  }
  if (line.starts_with("HTTP/")) {
    transfer->headers.clear();  // a new response head (an interim 1xx came before it)
  } else if (auto header = parse_header_line(line)) {
    transfer->headers.push_back(std::move(*header));
  }
  return n;
}

struct HeaderList {
  const Curl& c;
  curl_slist* list = nullptr;
  explicit HeaderList(const Curl& functions) : c(functions) {}
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { c.slist_free_all(list); }
  void add(const std::string& line) {
    if (curl_slist* next = c.slist_append(list, line.c_str())) list = next;
  }
};

}  // namespace

struct HttpAgent::Impl {
  HttpSettings settings;
  CURL* easy = nullptr;  // kept for its connection pool across requests
  ~Impl() {
    if (easy != nullptr) curl()->easy_cleanup(easy);
  }
};

HttpAgent::HttpAgent(HttpSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = settings;
}

HttpAgent::~HttpAgent() = default;
HttpAgent::HttpAgent(HttpAgent&&) noexcept = default;
HttpAgent& HttpAgent::operator=(HttpAgent&&) noexcept = default;

std::variant<HttpReply, HttpFailure> HttpAgent::send(const HttpRequest& request) {
  // The library and its TLS stack start with the first request, not with the agent.
  const Curl* c = curl();
  if (c != nullptr && impl_ && impl_->easy == nullptr) impl_->easy = c->easy_init();
  CURL* easy = impl_ ? impl_->easy : nullptr;
  if (easy == nullptr) return HttpFailure{"the HTTP client could not be created"};
  const auto deadline = std::chrono::steady_clock::now() + impl_->settings.time_limit;

  for (HttpHop hop = HttpHop::first(request);;) {
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) return HttpFailure{"Timeout was reached"};

    c->easy_reset(easy);  // keeps the connection pool
    char error_buffer[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.max_bytes = request.max_reply_bytes;
    transfer.cancel = impl_->settings.cancel.get();
    if (transfer.cancel != nullptr && transfer.cancel->load()) {
      return HttpFailure{"the program is closing"};
    }

    HeaderList list(*c);
    bool has_accept = false;
    for (const HttpHeader& h : hop.headers) {
      has_accept = has_accept || header_name_equals(h.name, "Accept");
      list.add(h.name + ": " + h.value);
    }
    if (hop.with_token) list.add("Authorization: Bearer " + *request.bearer_token);
    if (!has_accept) list.add("Accept:");  // no header of libcurl's own
    list.add("Expect:");

    c->easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
    // The desktop's proxy for this address; without one libcurl reads the environment's
    // variables (https_proxy, no_proxy) as it always does.
    const std::optional<std::string> proxy = platform::desktop_proxy_for(hop.url);
    if (proxy) c->easy_setopt(easy, CURLOPT_PROXY, proxy->c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
    c->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    c->easy_setopt(easy, CURLOPT_PROTOCOLS, long{CURLPROTO_HTTP | CURLPROTO_HTTPS});
#endif
    c->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    c->easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    c->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    c->easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    c->easy_setopt(easy, CURLOPT_HTTPHEADER, list.list);
    c->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    c->easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    c->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    c->easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    c->easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    c->easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
    c->easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    if (hop.method == "POST") {
      c->easy_setopt(easy, CURLOPT_POST, 1L);
      c->easy_setopt(easy, CURLOPT_POSTFIELDS, hop.body.data());
      c->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
    } else {
      c->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode result = c->easy_perform(easy);
    if (transfer.too_many_headers) {
      return HttpFailure{"reply headers longer than " + std::to_string(kMaxHeaderLines) +
                         " lines or " + std::to_string(kMaxHeaderBytes) + " bytes"};
    }
    if (transfer.over_limit) {
      return HttpFailure{"reply body larger than " + std::to_string(request.max_reply_bytes) +
                         " bytes"};
    }
    if (result != CURLE_OK) {
      // A proxy that refused the tunnel to an https address says why in its CONNECT answer.
      long proxy_status = 0;
      c->easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &proxy_status);
      return HttpFailure{error_buffer[0] != '\0' ? std::string(error_buffer)
                                                 : std::string(c->easy_strerror(result)),
                         static_cast<int>(proxy_status)};
    }
    long status = 0;
    c->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    HttpReply reply{static_cast<std::uint16_t>(status), std::move(transfer.headers),
                    std::move(transfer.body)};
    auto next = next_hop(request, hop, static_cast<int>(status), reply.header("Location"));
    if (!next) return reply;
    if (auto* refused = std::get_if<HttpFailure>(&*next)) return std::move(*refused);
    hop = std::get<HttpHop>(std::move(*next));
  }
}
