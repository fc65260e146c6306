#include "platform/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace platform {
namespace {

// "No such file or directory (os error 2)": the system's words with the number that identifies
// them, so that a report can be matched whatever the language of the text.
std::string os_error_text(int error_number) {
  char buffer[256] = {};
  // The GNU form returns the text, which may or may not live in the buffer.
  const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace

std::variant<ReadOnlyFile, std::string> ReadOnlyFile::open(const std::filesystem::path& path) {
  // The system would open the path only up to its first NUL byte, which is another file.
  if (path.native().find('\0') != std::string::npos) return os_error_text(EINVAL);
  for (;;) {
    // Without O_NONBLOCK, opening a named pipe would wait for a writer for ever. For a regular
    // file the flag changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return os_error_text(errno);
    }
    ReadOnlyFile file(fd);
    // What was opened is what is read: the descriptor's own kind, not the path's a moment ago.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return os_error_text(errno);
    if (!S_ISREG(st.st_mode)) return std::string(kNotARegularFile);
    return file;
  }
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::variant<FileStamp, std::string> ReadOnlyFile::stamp() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return os_error_text(errno);
  const std::uint64_t mtime =
      st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  return FileStamp{static_cast<std::uint64_t>(st.st_size), mtime};
}

std::optional<std::string> ReadOnlyFile::read_exact(std::uint64_t offset,
                                                    std::span<char> out) const {
  constexpr auto max_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (offset > max_offset || out.size() > max_offset - offset) {
    return std::string("unexpected end of file");
  }
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error_text(errno);
    }
    if (n == 0) return std::string("unexpected end of file");
    done += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

}  // namespace platform
