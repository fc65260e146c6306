/*
 * Appends to a log file opened once in append mode and keeps a running byte count. open records
 * the size the file had, and each successful write adds its length, so size() needs no system
 * call. The Handle owns the descriptor and closes it when the LogFile goes.
 */
#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

struct LogFile::Handle {
  int fd = -1;
  std::uint64_t size = 0;
  ~Handle() {
    if (fd >= 0) ::close(fd);
  }
};

LogFile::LogFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
LogFile::LogFile(LogFile&&) noexcept = default;
LogFile& LogFile::operator=(LogFile&&) noexcept = default;
LogFile::~LogFile() = default;

std::optional<LogFile> LogFile::open(const std::filesystem::path& path) {
  // An empty path, or one with a NUL inside, is refused, since the system would open only the part
  // up to the NUL.
  if (path.empty() || path.native().find('\0') != std::string::npos) return std::nullopt;
  auto handle = std::make_unique<Handle>();
  // O_NONBLOCK: a FIFO at the name fails at once instead of waiting for a reader.
  do {
    handle->fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  } while (handle->fd < 0 && errno == EINTR);
  struct stat st {};
  // O_NOFOLLOW refuses a symbolic link at the name, and anything that is not a regular file is
  // refused once opened.
  if (handle->fd < 0 || ::fstat(handle->fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // A file an earlier version left open to others is narrowed.
  if ((st.st_mode & 07777) != 0600 && st.st_uid == ::geteuid()) ::fchmod(handle->fd, 0600);
  // The size on disk at open is the starting point that append adds to.
  handle->size = static_cast<std::uint64_t>(st.st_size);
  return LogFile(std::move(handle));
}

bool LogFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(handle_->fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin; bytes written before the
    // failure stay counted in size.
    if (n <= 0) return false;
    handle_->size += static_cast<std::uint64_t>(n);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::uint64_t LogFile::size() const {
  return handle_->size;
}

}  // namespace platform
