/*
 * Runs the devserver program as a child process in one of two ways. run_program runs it to its
 * end, which is how write_sample_saves makes sample save files. DevServerProcess keeps it running
 * as a service and reads its first output line through a pipe to learn the port it bound. The
 * destructor sends SIGTERM and reaps the child before it closes the pipe's read end.
 */
#include "support/devserver_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// The array points into `program` and `args`, so both must outlive it; the final null is the
// terminator execv needs.
std::vector<char*> argv_of(const std::filesystem::path& program, std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

std::filesystem::path devserver_program() {
  return std::filesystem::path(KESTROW_BINARY_DIR) / "kestrow-devserver";
}

int run_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
  // A mutable copy, because argv_of hands out non-const pointers into the strings.
  std::vector<std::string> copy = args;
  auto argv = argv_of(program, copy);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1; a failed exec shows up as exit code 127.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool write_sample_saves(const std::filesystem::path& folder, const SampleSaves& saves) {
  return run_program(
             devserver_program(),
             {"make-saves", "--out", folder.string(), "--careers", std::to_string(saves.careers),
              "--copies", std::to_string(saves.copies), "--size-mb", std::to_string(saves.size_mb),
              "--mtime", std::to_string(saves.mtime)}) == 0;
}

DevServerProcess::DevServerProcess(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--port", "0"};
  all.insert(all.end(), args.begin(), args.end());
  const auto program = devserver_program();
  auto argv = argv_of(program, all);
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char ch = 0;
  // Reads one byte at a time up to the newline, so nothing after the port line is taken from the
  // pipe; end of file also ends the line.
  while (::read(out[0], &ch, 1) == 1 && ch != '\n')
    line += ch;
  output_ = out[0];  // kept open: a closed pipe would end the service at its next line
  try {
    port_ = std::stoi(line);
  } catch (...) {
    port_ = 0;
  }
  if (port_ <= 0) throw std::runtime_error("the stand-in service did not start: " + line);
}

DevServerProcess::~DevServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) ::close(output_);
}
