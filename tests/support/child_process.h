#pragma once
// A program started by a test, with its own environment and its standard error kept in a file.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ChildProcess {
 public:
  // Variables mapped to nullopt are removed from the child's environment; others are set.
  using EnvChanges = std::map<std::string, std::optional<std::string>>;

  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const EnvChanges& env, const std::filesystem::path& stderr_file);
  ~ChildProcess();  // ends the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // The exit code once the child has ended, or absent when `limit` ran out first (a safety net:
  // the wait ends as soon as the child does). A child ended by a signal gives 128 + signal.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);
  bool running();
  // Asks the child to end (SIGTERM) and waits for it.
  void terminate();
  std::string stderr_text() const;

 private:
  int pid_ = -1;
  std::optional<int> exit_code_;
  std::filesystem::path stderr_file_;
};

// Waits until the file exists (polling briefly); false when `limit` ran out first.
bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit);
// Waits until the file holds `text` (a program writes its files off its window's thread, a
// moment after the window shows the change); false when the limit ran out first.
bool wait_for_file_text(const std::filesystem::path& path, std::string_view text,
                        std::chrono::milliseconds limit);
