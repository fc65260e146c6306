/*
 * Runs a program as a child of the test with posix_spawn, writing its stderr to a file and reading
 * stdin from /dev/null. wait_for_exit polls waitpid without blocking until a limit and keeps the
 * exit code once it has one. running and terminate are built on it, and the destructor ends a
 * child that is still running. Two helpers poll a file with eventually until it exists or holds
 * some text.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "support/eventually.h"
#include "support/temp_dir.h"

extern char** environ;

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments, const EnvChanges& env,
                           const std::filesystem::path& stderr_file)
    : stderr_file_(stderr_file) {
  std::vector<std::string> environment;
  // Any parent entry whose name appears in env is left out, so env both overrides and removes
  // variables.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (env.count(name) == 0) environment.push_back(text);
  }
  for (const auto& [name, value] : env) {
    // A name mapped to an empty value is dropped entirely rather than set to empty.
    if (value) environment.push_back(name + "=" + *value);
  }
  std::vector<char*> envp;
  for (auto& e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  // argv[0] is the program's path, followed by the given arguments.
  std::vector<std::string> args{program.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  // On failure pid_ is not set, and the other methods treat a pid_ of zero or less as no child.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    pid_ = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (running()) terminate();
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds limit) {
  // A reaped child's pid cannot be waited on again, so once a code is known it is returned from
  // the cache.
  if (exit_code_ || pid_ <= 0) return exit_code_;
  eventually(
      [&] {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        // A child killed by a signal reports 128 plus the signal number, e.g. SIGTERM (15) gives
        // 143.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      limit);
  return exit_code_;
}

bool ChildProcess::running() {
  // A zero limit turns the wait into a check that does not block.
  return pid_ > 0 && !wait_for_exit(std::chrono::milliseconds(0));
}

void ChildProcess::terminate() {
  if (!running()) return;
  ::kill(pid_, SIGTERM);
  // The child gets up to 20 seconds to exit after SIGTERM before SIGKILL, then another 20 to be
  // reaped.
  if (!wait_for_exit(std::chrono::seconds(20))) {
    ::kill(pid_, SIGKILL);
    wait_for_exit(std::chrono::seconds(20));
  }
}

std::string ChildProcess::stderr_text() const {
  return read_file(stderr_file_);
}

bool wait_for_file_text(const std::filesystem::path& path, std::string_view text,
                        std::chrono::milliseconds limit) {
  // The whole file is read again on each poll, and the text may appear anywhere in it.
  return eventually([&] { return read_file(path).find(text) != std::string::npos; }, limit);
}

bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  return eventually([&] { return std::filesystem::exists(path); }, limit);
}
