#pragma once
// A program started by a Windows test and left running while the test goes on: its exit code
// when it ends, or an end put to it. Ended with the test at the latest.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/credentials.h"

class WindowsProgram {
 public:
  // Starts the program with these arguments (each quoted as Windows programs expect); it
  // inherits this process's environment. started() tells whether that worked.
  WindowsProgram(const std::filesystem::path& program, const std::vector<std::wstring>& arguments);
  ~WindowsProgram();
  WindowsProgram(const WindowsProgram&) = delete;
  WindowsProgram& operator=(const WindowsProgram&) = delete;

  bool started() const;
  // The exit code once the program has ended; absent when it still runs after `limit`.
  std::optional<unsigned long> wait(std::chrono::milliseconds limit);
  // Ends the program at once, if it still runs, and waits until it has.
  void terminate();

 private:
  struct Process;
  std::unique_ptr<Process> process_;
};

// Runs the program to its end: its exit code, or absent when it did not start or still ran after
// the safety limit (it is then ended).
std::optional<unsigned long> run_to_end(const std::filesystem::path& program,
                                        const std::vector<std::wstring>& arguments);

// Files beside the running test program (the build puts its programs together).
std::filesystem::path beside_this_program(const std::filesystem::path& name);

// Where the program built against the stand-in service keeps its token: apart from the released
// program's.
platform::CredentialName stand_in_credential();

// Whether the program's main window, the top-level window titled "Kestrow" of any process, is
// there and visible.
bool main_window_visible();

// Whether that window is there, shown or hidden.
bool main_window_exists();

// The executable file of the process that owns that window; absent when there is no such window
// or its process cannot be asked.
std::optional<std::filesystem::path> main_window_program();

// The version in a program file's version resource ("1.2.3" from its fixed file version, the
// fourth number left out); empty when the file has none.
std::wstring file_version(const std::filesystem::path& program);

// How many running processes have an executable of this file name ("kestrow.exe").
int processes_named(const std::wstring& file_name);
