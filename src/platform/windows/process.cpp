/*
 * Windows versions of process-level helpers: the running executable's path, opening a web address
 * or folder through the shell, a text naming the system version, and compacting the process heap.
 * The shell calls run with a ComApartment alive for the call. Failures come back as false, or as
 * the system's message text for the executable path.
 */
#include "platform/process.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include "platform/windows/com_apartment.h"
#include "platform/windows/wide_text.h"

namespace platform {

std::variant<std::filesystem::path, std::string> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return windows::system_message(::GetLastError());
    // A path that fills the buffer may have been cut short.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    // Doubling retries until the returned length is shorter than the buffer, e.g. 260, then 520,
    // then 1040 characters.
    buffer.resize(buffer.size() * 2);
  }
}

bool open_in_browser(const std::string& url) {
  // Only addresses is_web_address accepts are passed to the shell.
  if (!is_web_address(url)) return false;
  windows::ComApartment com;
  const std::wstring address = windows::wide_from_utf8(url);
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;  // smaller values are the shell's error codes
}

bool open_folder(const std::filesystem::path& folder) {
  // Relative folders are refused.
  if (!folder.is_absolute()) return false;
  windows::ComApartment com;
  const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
      nullptr, L"explore", folder.native().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

std::string system_description() {
  // The version the system reports to programs without a compatibility shim.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // RtlGetVersion is looked up at run time; when it is missing or fails, the text is just
  // "Windows".
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto get_version = ntdll == nullptr ? nullptr
                                            : reinterpret_cast<GetVersion>(reinterpret_cast<void*>(
                                                  ::GetProcAddress(ntdll, "RtlGetVersion")));
  if (get_version == nullptr || get_version(&info) != 0) return "Windows";
  return "Windows " + std::to_string(info.dwMajorVersion) + "." +
         std::to_string(info.dwMinorVersion) + " build " + std::to_string(info.dwBuildNumber);
}

void return_free_memory() {
  ::HeapCompact(::GetProcessHeap(), 0);
}

}  // namespace platform
