#pragma once
// The stand-in service as a real process on loopback, for end-to-end tests.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The path of the built stand-in service.
std::filesystem::path devserver_program();

// Runs the program with the arguments to its end; its exit status (-1 when it could not run).
int run_program(const std::filesystem::path& program, const std::vector<std::string>& args);

// What the stand-in service's "make-saves" writes: `careers` careers of one save and `copies`
// older copies each, `size_mb` megabytes a save, the newest modified at `mtime` (whole Unix
// seconds).
struct SampleSaves {
  int careers = 1;
  int copies = 0;
  int size_mb = 1;
  std::uint64_t mtime = 0;
};

// Writes the sample saves into `folder`; false when the stand-in service's program failed.
bool write_sample_saves(const std::filesystem::path& folder, const SampleSaves& saves);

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
