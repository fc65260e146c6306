#include "support/test_server.h"

#include <algorithm>
#include <cctype>

namespace {

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Entries the server library adds to the headers itself; they were never sent.
bool is_library_entry(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

RecordedRequest record_head(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  r.path = req.path;
  for (const auto& [name, value] : req.headers) {
    if (!is_library_entry(name)) r.headers.emplace_back(name, value);
  }
  return r;
}

}  // namespace

// Returns the first match in arrival order: with "X-A: 1" then "x-a: 2", header("X-A") gives "1".
std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [n, v] : headers) {
    if (lower(n) == lower(name)) return v;
  }
  return {};
}

bool RecordedRequest::has_header(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return lower(h.first) == lower(name); });
}

std::vector<std::string> RecordedRequest::header_names() const {
  std::vector<std::string> names;
  for (const auto& h : headers)
    names.push_back(lower(h.first));
  return names;
}

TestServer::TestServer() {
  server_.set_keep_alive_timeout(1);
  server_.set_tcp_nodelay(true);
  server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    dispatch(record_head(req), res);
  });
  server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& read) {
    RecordedRequest r = record_head(req);
    // For multipart bodies the reader calls the first callback at each part's start, which adds an
    // entry; the data chunks that follow are appended to the last entry.
    if (req.is_multipart_form_data()) {
      read(
          [&](const httplib::MultipartFormData& part) {
            r.parts.push_back({part.name, part.filename, part.content_type, {}});
            return true;
          },
          [&](const char* data, size_t n) {
            r.parts.back().content.append(data, n);
            return true;
          });
    } else {
      read([&](const char* data, size_t n) {
        r.body.append(data, n);
        return true;
      });
    }
    dispatch(std::move(r), res);
  });
  // Binding before listening fixes port_ before the constructor returns; the loop then waits until
  // the server runs, so a test can send requests right away.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running())
    std::this_thread::yield();
}

TestServer::~TestServer() {
  server_.stop();
  thread_.join();
}

std::string TestServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void TestServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[method + " " + path] = std::move(handler);
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// The handler is copied out and called after the lock is released, so a handler held by a Gate
// does not block recording of other requests or on().
void TestServer::dispatch(RecordedRequest request, httplib::Response& response) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    auto it = handlers_.find(request.method + " " + request.path);
    if (it != handlers_.end()) handler = it->second;
  }
  if (handler) {
    handler(request, response);
  } else {
    response.status = 404;
  }
}

void Gate::wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate returns at once if open() came first and ignores spurious wakeups.
  changed_.wait_for(lock, limit, [this] { return open_; });
}

void Gate::open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  changed_.notify_all();
}
