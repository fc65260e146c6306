#include "windows/program/windows_program.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <tlhelp32.h>

#include <cwchar>
#include <vector>

#include "api/token_store.h"
#include "platform/process.h"
#include "platform/windows/child_process.h"
#include "platform/windows/main_window.h"
#include "support/eventually.h"

// The handles are closed only after a successful start; otherwise info stays zeroed.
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
  // The program path is also the first command-line token, as child programs expect their own name
  // there.
  std::wstring command_line = platform::windows::quote_argument(program.native());
  for (const std::wstring& argument : arguments)
    command_line += L" " + platform::windows::quote_argument(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // CreateProcessW may write into the command line, hence the mutable data() buffer. A null
  // environment passes this process's environment on.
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
  // A timeout and a failed wait both give no exit code.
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
  // A zero-timeout wait only checks whether the program still runs; if it does, it is ended with
  // code 1 and waited for up to 60 seconds.
  if (WaitForSingleObject(process_->info.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_->info.hProcess, 1);
    WaitForSingleObject(process_->info.hProcess, 60'000);
  }
}

platform::CredentialName stand_in_credential() {
  return token_credential("http://127.0.0.1:" + std::to_string(KESTROW_DEVSERVER_TEST_PORT));
}

std::filesystem::path beside_this_program(const std::filesystem::path& name) {
  const auto self = platform::executable_path();
  // When the test program's own path cannot be found, the bare name is returned.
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

std::optional<std::filesystem::path> main_window_program() {
  const HWND window = platform::windows::find_main_window(true);
  if (window == nullptr) return std::nullopt;
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) return std::nullopt;
  wchar_t path[MAX_PATH * 4] = {};
  // length goes in as the buffer size in characters and comes back as the characters written.
  DWORD length = static_cast<DWORD>(std::size(path));
  const bool found = QueryFullProcessImageNameW(process, 0, path, &length) != 0;
  CloseHandle(process);
  if (!found) return std::nullopt;
  return std::filesystem::path(std::wstring(path, length));
}

std::wstring file_version(const std::filesystem::path& program) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> info(size);
  if (!GetFileVersionInfoW(program.c_str(), 0, size, info.data())) return {};
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size) ||
      fixed == nullptr || fixed_size < sizeof(VS_FIXEDFILEINFO)) {
    return {};
  }
  return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
         std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
         std::to_wstring(HIWORD(fixed->dwFileVersionLS));
}

int processes_named(const std::wstring& file_name) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // -1 tells a failed snapshot apart from no matching process.
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    count += _wcsicmp(entry.szExeFile, file_name.c_str()) == 0 ? 1 : 0;
  CloseHandle(snapshot);
  return count;
}

std::optional<unsigned long> run_to_end(const std::filesystem::path& program,
                                        const std::vector<std::wstring>& arguments) {
  WindowsProgram process(program, arguments);
  if (!process.started()) return std::nullopt;
  // If the program still runs after the limit, the destructor of process ends it.
  return process.wait(kSafetyLimit);
}
