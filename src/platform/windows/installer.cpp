// The installer on Windows: Authenticode verification by WinVerifyTrust (with the publisher of
// the running program), the start by ShellExecuteW, and the file held open with only reading
// shared in between.

#include "platform/installer.h"

#include <windows.h>
// These need windows.h before them.
#include <shellapi.h>

#include <utility>

#include "platform/process.h"
#include "platform/windows/handle.h"
#include "platform/windows/signer.h"
#include "platform/windows/wide_text.h"

namespace platform {

bool can_verify_installer_signatures() {
  return true;
}

namespace {

bool trusted(const std::filesystem::path& file, HANDLE held) {
  const auto keys = windows::built_in_publisher_keys();
  // Without the running program's own path there is no publisher to compare with; a build that
  // knows its publisher's keys needs none.
  const auto running = executable_path();
  const auto* path = std::get_if<std::filesystem::path>(&running);
  if (path == nullptr && keys.empty()) return false;
  return windows::installer_trusted_for(file, path != nullptr ? *path : std::filesystem::path(),
                                        keys, held);
}

}  // namespace

bool installer_signature_trusted(const std::filesystem::path& file) {
  return trusted(file, nullptr);
}

bool publisher_keys_fixed() {
  return !windows::built_in_publisher_keys().empty();
}

bool start_installer(const std::filesystem::path& file) {
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

struct HeldInstaller::Handle {
  windows::Handle file;
  std::filesystem::path path;
};

HeldInstaller::HeldInstaller(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
HeldInstaller::HeldInstaller(HeldInstaller&&) noexcept = default;
HeldInstaller& HeldInstaller::operator=(HeldInstaller&&) noexcept = default;
HeldInstaller::~HeldInstaller() = default;

std::variant<HeldInstaller, std::string> HeldInstaller::hold(const std::filesystem::path& file) {
  auto handle = std::make_unique<Handle>();
  handle->path = file;
  // Reading is all that is shared: nobody can write, rename or delete the file while it is held,
  // yet the signature check and the system's loader can still open it to read. A link is opened
  // as itself, never followed.
  handle->file = windows::Handle(
      CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle->file.valid()) return windows::system_message(GetLastError());
  return HeldInstaller(std::move(handle));
}

bool HeldInstaller::signature_trusted() const {
  return trusted(handle_->path, handle_->file.get());
}

const std::filesystem::path& HeldInstaller::path() const {
  return handle_->path;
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
