#pragma once
// A loopback port that is taken but refuses every connection, as a service that has not started
// yet does: the port stays reserved until the test lets it go for the service that takes it.

#include <string>

class ClosedPort {
 public:
  ClosedPort();  // throws when no port can be taken
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Lets the port go, so that a service can listen on it; connections keep being refused until
  // one does.
  void release();

 private:
  int socket_ = -1;
  int port_ = 0;
};
