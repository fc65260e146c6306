#pragma once
// The stand-in service: every exchange the app uses, on 127.0.0.1 only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/version.h"

namespace devserver {

// Ways the service can be told to misbehave, from the command line or at run time through
// POST /_control/misbehave.
struct Misbehaviour {
  int rate_limit = 0;                            // the next N parse requests get 429
  std::optional<std::string> retry_after = "1";  // sent with 429; absent: no header
  bool unauthorized = false;                     // every call with a token gets 401
  bool email_unverified = false;                 // parse gets 403 email_not_verified
  bool unsupported = false;                      // parse gets 422
  int slow_ms = 0;                               // every reply waits this long first
  bool oversized = false;  // /api/v1/me, /api/v1/saves and parse replies send over 11 MiB
  int drop = 0;            // the next N API replies: the connection closes after the head
  int truncate = 0;        // the next N API replies: the connection closes halfway through
  // API calls are redirected (307) to this origin, same path; empty: none
  std::string redirect = {};
};

struct Account {
  std::string username;
  std::string token;
};

struct Options {
  int port = 0;
  std::filesystem::path data;  // state.json and installers/; empty: nothing kept
  std::filesystem::path log;   // empty: standard output
  std::vector<Account> accounts;
  std::string latest_version{CURRENT_VERSION};  // the program's own: no update
  int poll_interval = 1;
  int device_expires_in = 600;
  Misbehaviour misbehave;
};

// The service running on its own threads, for tests that need it in-process.
class RunningService {
 public:
  // Binds 127.0.0.1 (options.port, or a free port for 0) and starts answering; port() is 0
  // when the port could not be bound.
  explicit RunningService(const Options& options);
  ~RunningService();
  RunningService(const RunningService&) = delete;
  RunningService& operator=(const RunningService&) = delete;

  int port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs the service until it is killed, printing the bound port on the first line of standard
// output and one log line per request.
int run_server(const Options& options);

}  // namespace devserver
