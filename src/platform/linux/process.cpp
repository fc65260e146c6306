/*
 * Process helpers for Linux: the running program's path from /proc/self/exe, opening web addresses
 * and folders through xdg-open, a one-line description of the system from uname, and returning
 * freed heap memory to the system.
 */
#include "platform/process.h"

#include <malloc.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {

std::variant<std::filesystem::path, std::string> executable_path() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::generic_category().message(errno);
    // readlink neither adds a NUL nor reports truncation, so a result that fills the buffer may be
    // cut off. The buffer doubles (4096, 8192, ...) until the length fits with room to spare.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

// Starts the desktop's opener on one argument, without waiting for it.
bool start_opener(const std::string& argument) {
  std::string program = "xdg-open";
  std::vector<char*> argv{program.data(), const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  // The opener usually returns at once; reap it so that it leaves no zombie behind.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

bool open_in_browser(const std::string& url) {
  if (!is_web_address(url)) return false;
  return start_opener(url);
}

bool open_folder(const std::filesystem::path& folder) {
  // An absolute path starts with '/', so xdg-open cannot read it as an option.
  if (!folder.is_absolute()) return false;  // never an option-like text
  return start_opener(folder.string());
}

std::string system_description() {
  struct utsname name {};
  if (::uname(&name) != 0) return "Linux";
  // For example "Linux 6.1.0 x86_64"; when uname fails, just "Linux".
  return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

void return_free_memory() {
  ::malloc_trim(0);
}

}  // namespace platform
