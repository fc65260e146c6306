#pragma once
// A real HTTP server on 127.0.0.1 with a free port, run on its own threads for the length of a
// test. Every request is recorded (headers, body or multipart parts in arrival order) before the
// test's handler answers it.

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  std::string body;                                          // when not multipart
  std::vector<RecordedPart> parts;                           // when multipart, in order

  // The value of the first header of that name (any case); empty when absent.
  std::string header(const std::string& name) const;
  bool has_header(const std::string& name) const;
  // The names of the headers, lower-cased, in order.
  std::vector<std::string> header_names() const;
};

class TestServer {
 public:
  using Handler = std::function<void(const RecordedRequest&, httplib::Response&)>;

  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string url() const;

  // Answers requests for method + path (exact path, query excluded); unknown ones get 404.
  void on(const std::string& method, const std::string& path, Handler handler);
  std::vector<RecordedRequest> requests() const;

 private:
  void dispatch(RecordedRequest request, httplib::Response& response);

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::vector<RecordedRequest> requests_;
};

// Lets a handler hold its reply until the test lets go, so that a test about time limits never
// waits longer than the limit it checks.
class Gate {
 public:
  // Waits until open() or until `limit` has passed.
  void wait(std::chrono::milliseconds limit);
  void open();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};
