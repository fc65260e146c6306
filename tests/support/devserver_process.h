#pragma once
// The stand-in service as a real process on loopback, for end-to-end tests.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// The path of the built stand-in service.
std::filesystem::path devserver_program();

// Runs the program with the arguments to its end; its exit status (-1 when it could not run).
int run_program(const std::filesystem::path& program, const std::vector<std::string>& args);

class DevServerProcess {
 public:
  // Starts `kestrow-devserver --port 0 <args>` and waits until it has told its port. Give it a
  // log file ("--log"): what it writes to its output after the port is not read.
  explicit DevServerProcess(const std::vector<std::string>& args);
  ~DevServerProcess();
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int output_ = -1;
};
