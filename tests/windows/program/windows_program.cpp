#include "windows/program/windows_program.h"

#include <windows.h>

#include "platform/process.h"
#include "platform/windows/child_process.h"
#include "platform/windows/main_window.h"

struct WindowsProgram::Process {
  PROCESS_INFORMATION info{};
  bool started = false;
  ~Process() {
    if (!started) return;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
};

WindowsProgram::WindowsProgram(const std::filesystem::path& program,
                               const std::vector<std::wstring>& arguments)
    : process_(std::make_unique<Process>()) {
  std::wstring command_line = platform::windows::quote_argument(program.native());
  for (const std::wstring& argument : arguments)
    command_line += L" " + platform::windows::quote_argument(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  process_->started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                                     0, nullptr, nullptr, &startup, &process_->info) != 0;
}

WindowsProgram::~WindowsProgram() {
  terminate();
}

bool WindowsProgram::started() const {
  return process_->started;
}

std::optional<unsigned long> WindowsProgram::wait(std::chrono::milliseconds limit) {
  if (!process_->started) return std::nullopt;
  if (WaitForSingleObject(process_->info.hProcess, static_cast<DWORD>(limit.count())) !=
      WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process_->info.hProcess, &code)) return std::nullopt;
  return code;
}

void WindowsProgram::terminate() {
  if (!process_->started) return;
  if (WaitForSingleObject(process_->info.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_->info.hProcess, 1);
    WaitForSingleObject(process_->info.hProcess, 60'000);
  }
}

std::filesystem::path beside_this_program(const std::filesystem::path& name) {
  const auto self = platform::executable_path();
  if (!std::holds_alternative<std::filesystem::path>(self)) return name;
  return std::get<std::filesystem::path>(self).parent_path() / name;
}

bool main_window_visible() {
  const HWND window = platform::windows::find_main_window(true);
  return window != nullptr && IsWindowVisible(window);
}

bool main_window_exists() {
  return platform::windows::find_main_window(true) != nullptr;
}
