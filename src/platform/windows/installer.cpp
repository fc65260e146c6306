// The installer on Windows: Authenticode verification by WinVerifyTrust, the start by
// ShellExecuteW, and the file held open with only reading shared in between.

#include "platform/installer.h"

#include <windows.h>
// These need windows.h before them.
#include <shellapi.h>
#include <softpub.h>
#include <wintrust.h>

#include <utility>

#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"

namespace platform {

bool can_verify_installer_signatures() {
  return true;
}

bool installer_signature_trusted(const std::filesystem::path& file) {
  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof(file_info);
  file_info.pcwszFilePath = file.c_str();  // by path: the system opens it itself

  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file_info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG verdict = WinVerifyTrust(nullptr, &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;  // releases what the verification kept
  WinVerifyTrust(nullptr, &action, &data);
  return verdict == 0;
}

bool start_installer(const std::filesystem::path& file) {
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

struct HeldInstaller::Handle {
  windows::Handle file;
};

HeldInstaller::HeldInstaller(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
HeldInstaller::HeldInstaller(HeldInstaller&&) noexcept = default;
HeldInstaller& HeldInstaller::operator=(HeldInstaller&&) noexcept = default;
HeldInstaller::~HeldInstaller() = default;

std::variant<HeldInstaller, std::string> HeldInstaller::hold(const std::filesystem::path& file) {
  auto handle = std::make_unique<Handle>();
  // Reading is all that is shared: nobody can write, rename or delete the file while it is held,
  // yet the signature check and the system's loader can still open it to read. A link is opened
  // as itself, never followed.
  handle->file = windows::Handle(
      CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle->file.valid()) return windows::system_message(GetLastError());
  return HeldInstaller(std::move(handle));
}

std::optional<std::string> HeldInstaller::read_all(std::uint64_t max_bytes) const {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(handle_->file.get(), start, nullptr, FILE_BEGIN)) return std::nullopt;
  std::string content;
  char block[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(handle_->file.get(), block, sizeof block, &n, nullptr)) return std::nullopt;
    if (n == 0) return content;
    if (n > max_bytes - content.size()) return std::nullopt;
    content.append(block, n);
  }
}

}  // namespace platform
