#include "platform/log_file.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/windows/handle.h"
#include "platform/windows/long_path.h"

namespace platform {

struct LogFile::Handle {
  windows::Handle file;
  std::uint64_t size = 0;
};

LogFile::LogFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
LogFile::LogFile(LogFile&&) noexcept = default;
LogFile& LogFile::operator=(LogFile&&) noexcept = default;
LogFile::~LogFile() = default;

std::optional<LogFile> LogFile::open(const std::filesystem::path& path) {
  if (path.empty() || path.native().find(L'\0') != std::wstring::npos) return std::nullopt;
  auto handle = std::make_unique<Handle>();
  // Others may read it (a viewer) and the program may move it aside; a link or junction is
  // opened as itself and then refused below, never followed. The data folder is the user's own,
  // so the file made in it is too.
  handle->file = windows::Handle(
      ::CreateFileW(windows::system_path(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle->file.valid() || ::GetFileType(handle->file.get()) != FILE_TYPE_DISK) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle->file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return std::nullopt;
  }
  handle->size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return LogFile(std::move(handle));
}

bool LogFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle_->file.get(), bytes.data(), piece, &written, nullptr) || written == 0) {
      return false;
    }
    handle_->size += written;
    bytes.remove_prefix(written);
  }
  return true;
}

std::uint64_t LogFile::size() const {
  return handle_->size;
}

}  // namespace platform
