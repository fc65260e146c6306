// The file is opened with full sharing, so the game can go on writing, renaming or deleting its
// save while pieces of it are read. The handle is kept as a C runtime descriptor, the form the
// reader holds on every system.

#include "platform/file_reader.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/windows/file_attributes.h"
#include "platform/windows/file_time.h"
#include "platform/windows/handle.h"
#include "platform/windows/long_path.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

using windows::system_message;

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

std::variant<ReadOnlyFile, std::string> ReadOnlyFile::open(const std::filesystem::path& path) {
  // The system would open the path only up to its first NUL, which is another file.
  if (path.native().find(L'\0') != std::wstring::npos) return system_message(ERROR_INVALID_NAME);
  // A file whose data lives only in the cloud is never opened: that alone may fetch all of it.
  const DWORD attributes = ::GetFileAttributesW(windows::system_path(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && windows::online_only(attributes)) {
    return std::string(kOnlineOnlyFile);
  }
  windows::Handle file(::CreateFileW(windows::system_path(path).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return system_message(::GetLastError());
  // What was opened is what is read: an ordinary file of the disk whose data is here.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return system_message(::GetLastError());
  if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::string(kNotARegularFile);
  }
  if (windows::online_only(info.dwFileAttributes)) return std::string(kOnlineOnlyFile);
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_RDONLY | _O_BINARY);
  if (fd < 0) return system_message(ERROR_TOO_MANY_OPEN_FILES);
  file.release();  // the descriptor owns it now
  return ReadOnlyFile(fd);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::_close(fd_);  // closes the handle with it
}

std::variant<FileStamp, std::string> ReadOnlyFile::stamp() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle_of(fd_), &info)) {
    return system_message(::GetLastError());
  }
  return FileStamp{windows::file_size(info.nFileSizeHigh, info.nFileSizeLow),
                   windows::unix_seconds(info.ftLastWriteTime)};
}

std::optional<std::string> ReadOnlyFile::read_exact(std::uint64_t offset,
                                                    std::span<char> out) const {
  constexpr std::uint64_t max_offset = 0x7FFFFFFFFFFFFFFFULL;
  if (offset > max_offset || out.size() > max_offset - offset) {
    return std::string("unexpected end of file");
  }
  const HANDLE file = handle_of(fd_);
  std::size_t done = 0;
  while (done < out.size()) {
    // Each read names its own offset, so reads never depend on a shared file position.
    const std::uint64_t at = offset + done;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
    DWORD read = 0;
    if (!::ReadFile(file, out.data() + done, want, &read, &position)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) return std::string("unexpected end of file");
      return system_message(error);
    }
    if (read == 0) return std::string("unexpected end of file");
    done += read;
  }
  return std::nullopt;
}

}  // namespace platform
