// The HTTP agent on WinHTTP: the system's TLS stack, certificate store and proxy settings.
//
// WinHTTP runs in its asynchronous mode so that the calling thread only ever waits on its own
// condition variable, in short slices: between them it looks at the deadline and the cancel flag,
// and when either says stop it closes the request and returns at once. Whatever WinHTTP may
// still write after that (the body being sent, the block being read) lives in a record that the
// last of the two parties, this thread or WinHTTP's closing notice, frees.

#include <windows.h>
// This needs windows.h before it.
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <mutex>

#include "api/http_agent.h"
#include "platform/windows/wide_text.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting request looks at the cancel flag.
constexpr std::chrono::milliseconds kCancelPollInterval{50};
constexpr DWORD kReadBlockBytes = 64 * 1024;

std::wstring widen(std::string_view text) {
  return platform::windows::wide_from_utf8(text);
}

std::string narrow(std::wstring_view text) {
  return platform::windows::utf8_from_wide(text);
}

// WinHTTP's own description of one of its error numbers (they live in winhttp.dll's message
// table, not the system's), else the system's, else the number.
std::string error_text(DWORD error) {
  wchar_t* message = nullptr;
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
  HMODULE module = nullptr;
  if (error >= WINHTTP_ERROR_BASE && error <= WINHTTP_ERROR_LAST) {
    module = GetModuleHandleW(L"winhttp.dll");
  }
  flags |= module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
  const DWORD n =
      FormatMessageW(flags, module, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text;
  if (n > 0 && message != nullptr) text = narrow(std::wstring_view(message, n));
  LocalFree(message);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "WinHTTP error " + std::to_string(error);
  return text;
}

struct CrackedUrl {
  bool secure = false;
  std::string scheme;  // lower case
  std::wstring host;
  INTERNET_PORT port = 0;  // the scheme's default filled in
  std::wstring target;     // path and query, without the fragment
};

std::optional<CrackedUrl> crack(std::string_view url) {
  const std::wstring wide = widen(url);
  if (wide.empty()) return std::nullopt;
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    return std::nullopt;
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return std::nullopt;
  }
  if (parts.dwHostNameLength == 0) return std::nullopt;
  CrackedUrl cracked;
  cracked.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  cracked.scheme = cracked.secure ? "https" : "http";
  cracked.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  cracked.port = parts.nPort;
  cracked.target.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (const auto hash = extra.find(L'#'); hash != std::wstring::npos) extra.resize(hash);
  cracked.target += extra;
  if (cracked.target.empty() || cracked.target.front() != L'/') cracked.target.insert(0, L"/");
  return cracked;
}

struct HandleCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// What one request shares with WinHTTP's notices. Owned jointly: by the thread that sends the
// request until it lets go, and by WinHTTP until it reports the request handle closed.
struct Exchange {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;        // the operation under way has finished, well or not
  DWORD error = 0;          // its failure, 0 when it went well
  DWORD available = 0;      // bytes ready to read, after a query
  DWORD read = 0;           // bytes read into `block`
  std::string body;         // the request body, kept until WinHTTP has sent it
  std::vector<char> block;  // where WinHTTP reads into
  std::atomic<int> owners{1};

  void release() {
    if (owners.fetch_sub(1) == 1) delete this;
  }
  void finish(DWORD failure) {
    {
      std::lock_guard lock(mutex);
      done = true;
      error = failure;
    }
    changed.notify_all();
  }
};

void CALLBACK on_notice(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length) {
  auto* exchange = reinterpret_cast<Exchange*>(context);
  if (exchange == nullptr) return;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      exchange->finish(0);
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: {
      std::lock_guard lock(exchange->mutex);
      exchange->available = *static_cast<const DWORD*>(info);
    }
      exchange->finish(0);
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: {
      std::lock_guard lock(exchange->mutex);
      exchange->read = length;
    }
      exchange->finish(0);
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
      const DWORD error = static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError;
      exchange->finish(error != 0 ? error : ERROR_WINHTTP_INTERNAL_ERROR);
      break;
    }
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      exchange->release();
      break;
    default:
      break;
  }
}

// Why a request stopped before its reply was whole.
struct Stop {
  std::string text;
};

// One request on the wire: its handles and the exchange record it shares with WinHTTP.
class Transfer {
 public:
  Transfer(Handle connection, HINTERNET request, Exchange* exchange)
      : connection_(std::move(connection)), request_(request), exchange_(exchange) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    // WinHTTP reports the closing (and drops its share of the exchange) once anything still
    // under way has ended; this thread does not wait for that.
    WinHttpCloseHandle(request_);
    exchange_->release();
  }

  HINTERNET request() const { return request_; }
  Exchange& exchange() { return *exchange_; }

  // Starts an operation with `start` and waits until WinHTTP reports it finished, the deadline
  // passes or the cancel flag is raised.
  template <typename Start>
  std::optional<Stop> run(Start start, Clock::time_point deadline,
                          const std::atomic<bool>* cancel) {
    {
      std::lock_guard lock(exchange_->mutex);
      exchange_->done = false;
      exchange_->error = 0;
    }
    if (!start()) return Stop{error_text(GetLastError())};
    std::unique_lock lock(exchange_->mutex);
    while (!exchange_->done) {
      if (cancel != nullptr && cancel->load()) return Stop{"the program is closing"};
      const auto now = Clock::now();
      if (now >= deadline) return Stop{"Timeout was reached"};
      exchange_->changed.wait_for(lock,
                                  std::min<Clock::duration>(deadline - now, kCancelPollInterval));
    }
    if (exchange_->error != 0) return Stop{error_text(exchange_->error)};
    return std::nullopt;
  }

 private:
  Handle connection_;
  HINTERNET request_;
  Exchange* exchange_;
};

void set_dword(HINTERNET handle, DWORD option, DWORD value) {
  WinHttpSetOption(handle, option, &value, sizeof(value));
}

// Every WinHTTP time limit cut to what is left of the request's own.
void limit_time(HINTERNET request, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  const int ms = static_cast<int>(std::clamp<long long>(left.count(), 1, 0x7fffffff));
  WinHttpSetTimeouts(request, ms, ms, ms, ms);
}

std::optional<std::wstring> query_text(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  text.resize(size / sizeof(wchar_t));
  return text;
}

// The reply's header lines after its status line, in arrival order.
std::vector<HttpHeader> reply_headers(HINTERNET request) {
  std::vector<HttpHeader> headers;
  const auto raw = query_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
  if (!raw) return headers;
  const std::string text = narrow(*raw);
  std::size_t start = text.find("\r\n");
  while (start != std::string::npos) {
    start += 2;
    const std::size_t end = text.find("\r\n", start);
    const std::string_view line = std::string_view(text).substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    if (auto header = parse_header_line(line)) headers.push_back(std::move(*header));
    start = end;
  }
  return headers;
}

// WinHTTP reports a connection closed part way through a body of announced length as its end;
// a reply cut short is a failure, not a shorter reply.
bool ended_early(const HttpReply& reply) {
  if (reply.status == 204 || reply.status == 304 || reply.header("Transfer-Encoding")) return false;
  const auto announced = reply.header("Content-Length");
  if (!announced) return false;
  std::uint64_t length = 0;
  const char* end = announced->data() + announced->size();
  const auto [stop, problem] = std::from_chars(announced->data(), end, length);
  return problem == std::errc() && stop == end && reply.body.size() < length;
}

}  // namespace

struct HttpAgent::Impl {
  HttpSettings settings;
  Handle session;  // kept for its connection pool across requests
};

HttpAgent::HttpAgent(HttpSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = settings;
}

HttpAgent::~HttpAgent() = default;
HttpAgent::HttpAgent(HttpAgent&&) noexcept = default;
HttpAgent& HttpAgent::operator=(HttpAgent&&) noexcept = default;

namespace {

// The session starts with the first request, not with the agent. No user agent is named, so
// none is sent. The system's proxy settings apply (automatic discovery where the system has it).
Handle open_session() {
  HINTERNET session =
      WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                  WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (session == nullptr) {
    session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  }
  return Handle(session);
}

// Opens one request on its own connection handle, with the exchange record attached; redirects
// and cookies are left to the caller (it follows the one and wants none of the other).
std::variant<std::unique_ptr<Transfer>, Stop> open_transfer(HINTERNET session,
                                                            const CrackedUrl& url,
                                                            const std::string& method) {
  Handle connection(WinHttpConnect(session, url.host.c_str(), url.port, 0));
  if (!connection) return Stop{error_text(GetLastError())};
  HINTERNET request = WinHttpOpenRequest(
      connection.get(), widen(method).c_str(), url.target.c_str(), nullptr, WINHTTP_NO_REFERER,
      WINHTTP_DEFAULT_ACCEPT_TYPES, url.secure ? WINHTTP_FLAG_SECURE : 0);
  if (request == nullptr) return Stop{error_text(GetLastError())};
  auto* exchange = new Exchange;
  auto transfer = std::make_unique<Transfer>(std::move(connection), request, exchange);
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(exchange);
  if (!WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context)) ||
      WinHttpSetStatusCallback(
          request, &on_notice,
          WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING,
          0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    return Stop{error_text(GetLastError())};
  }
  exchange->owners += 1;  // WinHTTP's share, dropped when it reports the handle closing
  set_dword(request, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
  set_dword(request, WINHTTP_OPTION_DISABLE_FEATURE,
            WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS);
  return transfer;
}

}  // namespace

std::variant<HttpReply, HttpFailure> HttpAgent::send(const HttpRequest& request) {
  if (impl_ && !impl_->session) impl_->session = open_session();
  if (!impl_ || !impl_->session) return HttpFailure{"the HTTP client could not be created"};
  const auto deadline = Clock::now() + impl_->settings.time_limit;
  const std::atomic<bool>* cancel = impl_->settings.cancel.get();

  if (request.body.size() > 0xffffffffu) return HttpFailure{"request body too large"};

  for (HttpHop hop = HttpHop::first(request);;) {
    if (cancel != nullptr && cancel->load()) return HttpFailure{"the program is closing"};
    if (Clock::now() >= deadline) return HttpFailure{"Timeout was reached"};
    const auto target = crack(hop.url);
    if (!target)
      return HttpFailure{"not an http or https address: " +
                         hop.url.substr(0, hop.url.find_first_of("?#"))};

    auto opened = open_transfer(impl_->session.get(), *target, hop.method);
    if (auto* stop = std::get_if<Stop>(&opened)) return HttpFailure{stop->text};
    Transfer& transfer = *std::get<std::unique_ptr<Transfer>>(opened);
    HINTERNET handle = transfer.request();

    std::wstring lines;
    for (const HttpHeader& h : hop.headers)
      lines += widen(h.name + ": " + h.value + "\r\n");
    if (hop.with_token) lines += widen("Authorization: Bearer " + *request.bearer_token + "\r\n");
    if (!lines.empty() &&
        !WinHttpAddRequestHeaders(handle, lines.c_str(), static_cast<DWORD>(-1),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return HttpFailure{error_text(GetLastError())};
    }

    Exchange& exchange = transfer.exchange();
    exchange.body.assign(hop.body);
    const auto length = static_cast<DWORD>(exchange.body.size());
    limit_time(handle, deadline);
    if (auto stop = transfer.run(
            [&] {
              return WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                        length > 0 ? exchange.body.data() : WINHTTP_NO_REQUEST_DATA,
                                        length, length, reinterpret_cast<DWORD_PTR>(&exchange));
            },
            deadline, cancel)) {
      return HttpFailure{stop->text};
    }
    limit_time(handle, deadline);
    if (auto stop = transfer.run([&] { return WinHttpReceiveResponse(handle, nullptr); }, deadline,
                                 cancel)) {
      return HttpFailure{stop->text};
    }

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return HttpFailure{error_text(GetLastError())};
    }
    HttpReply reply{static_cast<std::uint16_t>(status), reply_headers(handle), {}};
    auto next = next_hop(request, hop, static_cast<int>(status), reply.header("Location"));
    if (next) {
      if (auto* refused = std::get_if<HttpFailure>(&*next)) return std::move(*refused);
      hop = std::get<HttpHop>(std::move(*next));
      continue;
    }

    exchange.block.resize(kReadBlockBytes);
    for (;;) {
      limit_time(handle, deadline);
      if (auto stop = transfer.run([&] { return WinHttpQueryDataAvailable(handle, nullptr); },
                                   deadline, cancel)) {
        return HttpFailure{stop->text};
      }
      DWORD available = 0;
      {
        std::lock_guard lock(exchange.mutex);
        available = exchange.available;
      }
      if (available == 0) break;
      // Stops at the first byte past the limit instead of reading the rest.
      if (available > request.max_reply_bytes - reply.body.size()) {
        return HttpFailure{"reply body larger than " + std::to_string(request.max_reply_bytes) +
                           " bytes"};
      }
      const DWORD wanted = std::min(available, kReadBlockBytes);
      if (auto stop = transfer.run(
              [&] { return WinHttpReadData(handle, exchange.block.data(), wanted, nullptr); },
              deadline, cancel)) {
        return HttpFailure{stop->text};
      }
      std::lock_guard lock(exchange.mutex);
      reply.body.append(exchange.block.data(), exchange.read);
    }
    if (ended_early(reply)) return HttpFailure{"the connection closed before the whole reply"};
    return reply;
  }
}
