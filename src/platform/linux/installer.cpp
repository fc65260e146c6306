// Linux has no verdict on the signature of the Windows installer the service offers, so it is
// never offered here (the release page is opened instead), and nothing it cannot vouch for is
// ever started. Holding a file is an open descriptor, which keeps the content it was opened on
// even if the name is replaced.

#include "platform/installer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace platform {

bool can_verify_installer_signatures() {
  return false;
}

bool installer_signature_trusted(const std::filesystem::path&) {
  return false;
}

bool publisher_keys_fixed() {
  return false;
}

bool start_installer(const std::filesystem::path&) {
  return false;
}

struct HeldInstaller::Handle {
  int fd = -1;
  std::filesystem::path path;
  ~Handle() {
    if (fd >= 0) ::close(fd);
  }
};

HeldInstaller::HeldInstaller(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
HeldInstaller::HeldInstaller(HeldInstaller&&) noexcept = default;
HeldInstaller& HeldInstaller::operator=(HeldInstaller&&) noexcept = default;
HeldInstaller::~HeldInstaller() = default;

std::variant<HeldInstaller, std::string> HeldInstaller::hold(const std::filesystem::path& file) {
  auto handle = std::make_unique<Handle>();
  handle->path = file;
  do {
    handle->fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  } while (handle->fd < 0 && errno == EINTR);
  if (handle->fd < 0) return std::generic_category().message(errno);
  return HeldInstaller(std::move(handle));
}

bool HeldInstaller::signature_trusted() const {
  return installer_signature_trusted(handle_->path);
}

const std::filesystem::path& HeldInstaller::path() const {
  return handle_->path;
}

std::optional<std::string> HeldInstaller::read_all(std::uint64_t max_bytes) const {
  std::string content;
  char block[64 * 1024];
  for (std::uint64_t offset = 0;;) {
    const ssize_t n = ::pread(handle_->fd, block, sizeof block, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return content;
    if (static_cast<std::uint64_t>(n) > max_bytes - content.size()) return std::nullopt;
    content.append(block, static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
}

}  // namespace platform
