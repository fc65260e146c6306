// The HTTP agent on libcurl.

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "api/http_agent.h"
#include "platform/shared_library.h"

namespace {

std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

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
  decltype(&curl_url) url;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_set) url_set;
  decltype(&curl_free) free;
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
    const bool found =
        find(library, "curl_global_init", c.global_init) &&
        find(library, "curl_easy_init", c.easy_init) &&
        find(library, "curl_easy_cleanup", c.easy_cleanup) &&
        find(library, "curl_easy_reset", c.easy_reset) &&
        find(library, "curl_easy_setopt", c.easy_setopt) &&
        find(library, "curl_easy_perform", c.easy_perform) &&
        find(library, "curl_easy_getinfo", c.easy_getinfo) &&
        find(library, "curl_easy_strerror", c.easy_strerror) &&
        find(library, "curl_slist_append", c.slist_append) &&
        find(library, "curl_slist_free_all", c.slist_free_all) &&
        find(library, "curl_url", c.url) && find(library, "curl_url_cleanup", c.url_cleanup) &&
        find(library, "curl_url_get", c.url_get) && find(library, "curl_url_set", c.url_set) &&
        find(library, "curl_free", c.free);
    if (!found || c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::nullopt;
    return c;
  }();
  return loaded ? &*loaded : nullptr;
}

struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(std::string_view url) {
  const Curl* c = curl();
  if (c == nullptr) return std::nullopt;
  CURLU* handle = c->url();
  if (handle == nullptr) return std::nullopt;
  std::optional<Origin> origin;
  if (c->url_set(handle, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (c->url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        c->url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        c->url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      origin = Origin{lower(scheme), lower(host), port};
    }
    c->free(scheme);
    c->free(host);
    c->free(port);
  }
  c->url_cleanup(handle);
  return origin;
}

std::string_view trim_space(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_space(text.back()))
    text.remove_suffix(1);
  return text;
}

struct Transfer {
  std::string body;
  std::uint64_t max_bytes = 0;
  bool over_limit = false;
  std::vector<HttpHeader> headers;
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
  if (line.starts_with("HTTP/")) {
    transfer->headers.clear();  // a new response head (an interim 1xx came before it)
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    transfer->headers.push_back(HttpHeader{std::string(trim_space(line.substr(0, colon))),
                                           std::string(trim_space(line.substr(colon + 1)))});
  }
  return n;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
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

bool same_origin(std::string_view a, std::string_view b) {
  const auto oa = origin_of(a);
  const auto ob = origin_of(b);
  return oa && ob && *oa == *ob;
}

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

  std::string url = request.url;
  std::string method = request.method;
  std::string_view body = request.body;
  std::vector<HttpHeader> headers = request.headers;
  // The token belongs to the origin the request was made for and to no other.
  const auto token_origin = origin_of(request.url);
  bool send_token = request.bearer_token.has_value() && token_origin.has_value();

  for (int redirects = 0;; ++redirects) {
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
    for (const HttpHeader& h : headers) {
      has_accept = has_accept || header_name_equals(h.name, "Accept");
      list.add(h.name + ": " + h.value);
    }
    if (send_token && origin_of(url) == token_origin) {
      list.add("Authorization: Bearer " + *request.bearer_token);
    } else {
      send_token = false;  // once it has left the origin, it never comes back
    }
    if (!has_accept) list.add("Accept:");  // no header of libcurl's own
    list.add("Expect:");

    c->easy_setopt(easy, CURLOPT_URL, url.c_str());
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
    if (method == "POST") {
      c->easy_setopt(easy, CURLOPT_POST, 1L);
      c->easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
      c->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
      c->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode result = c->easy_perform(easy);
    if (transfer.over_limit) {
      return HttpFailure{"reply body larger than " + std::to_string(request.max_reply_bytes) +
                         " bytes"};
    }
    if (result != CURLE_OK) {
      return HttpFailure{error_buffer[0] != '\0' ? std::string(error_buffer)
                                                 : std::string(c->easy_strerror(result))};
    }
    long status = 0;
    c->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    c->easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    if (!is_redirect(status) || location == nullptr) {
      return HttpReply{static_cast<std::uint16_t>(status), std::move(transfer.headers),
                       std::move(transfer.body)};
    }

    if (redirects >= impl_->settings.max_redirects) {
      return HttpFailure{"Maximum (" + std::to_string(impl_->settings.max_redirects) +
                         ") redirects followed"};
    }
    const auto next = origin_of(location);
    if (!next || (next->scheme != "http" && next->scheme != "https")) {
      return HttpFailure{"redirect to an address that is not http or https"};
    }
    url = location;
    // As browsers do: 303 always, and 301/302 after a POST, continue as a GET without the body.
    if (status == 303 || (method == "POST" && (status == 301 || status == 302))) {
      method = "GET";
      body = {};
      std::erase_if(headers,
                    [](const HttpHeader& h) { return header_name_equals(h.name, "Content-Type"); });
    }
  }
}
