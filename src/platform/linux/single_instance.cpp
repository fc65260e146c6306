/*
 * Keeps one instance of the program per user. The first process to take an exclusive flock on a
 * lock file in the runtime folder becomes First and listens on a Unix socket beside it. A later
 * start finds the lock held and can send "reveal\n"; the first instance runs its callback and
 * answers "ok\n". The lock lasts as long as the returned InstanceLock, whose destructor stops the
 * listener thread before closing the socket and the lock file. Both sides check that the peer runs
 * as the same user and wait at most two seconds for it.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

namespace platform {
namespace {

constexpr std::string_view kRequest = "reveal\n";
constexpr std::string_view kReply = "ok\n";

// $XDG_RUNTIME_DIR/kestrow.<suffix>, else /tmp/kestrow-<uid>.<suffix>.
std::string runtime_path(const char* suffix) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // When XDG_RUNTIME_DIR is unset, relative or not a directory, /tmp is used with the uid in the
  // name, so different users get different names.
  if (runtime != nullptr && runtime[0] == '/' && std::filesystem::is_directory(runtime)) {
    return std::string(runtime) + "/kestrow." + suffix;
  }
  return "/tmp/kestrow-" + std::to_string(::getuid()) + "." + suffix;
}

bool fill_address(sockaddr_un& address, const std::string& path) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The copy below includes the terminating NUL, so the path must be shorter than sun_path.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Only processes of the same user may talk to each other through the socket.
bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         credentials.uid == ::getuid();
}

void set_timeouts(int fd, int seconds) {
  timeval limit{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that has gone makes send fail instead of raising SIGPIPE.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until `expected` has arrived in full, the peer closes, or the timeout strikes.
bool receive_exactly(int fd, std::string_view expected) {
  std::string got;
  char buffer[32];
  while (got.size() < expected.size()) {
    // Asks only for the bytes still missing, so nothing past the message is taken: for "reveal\n"
    // (7 bytes), after 3 have arrived at most 4 more are read.
    const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, expected.size() - got.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed early; a timeout from set_timeouts comes back as an error; both
    // give false.
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got == expected;
}

void serve(int listen_fd, const std::function<void()>& on_reveal);

class LinuxInstanceLock : public InstanceLock {
 public:
  explicit LinuxInstanceLock(int lock_fd) : lock_fd_(lock_fd) {}
  // listener_ is joinable only if listen ran; when the socket could not be set up, only the lock
  // file is closed.
  ~LinuxInstanceLock() override {
    if (listener_.joinable()) {
      // Shutting the listening socket down wakes the listener from its wait for a caller.
      ::shutdown(listen_fd_, SHUT_RDWR);
      listener_.join();
      ::close(listen_fd_);
    }
    ::close(lock_fd_);
  }

  // listen_fd_ is set before the thread starts so that the destructor can shut that socket down.
  void listen(int listen_fd, std::function<void()> on_reveal) {
    listen_fd_ = listen_fd;
    listener_ = std::thread(serve, listen_fd, std::move(on_reveal));
  }

 private:
  int lock_fd_;
  int listen_fd_ = -1;
  std::thread listener_;
};

void serve(int listen_fd, const std::function<void()>& on_reveal) {
  for (;;) {
    // Once the destructor shuts the socket down, accept fails with another error and the thread
    // returns.
    const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    set_timeouts(client, 2);
    // on_reveal runs on the listener thread, and "ok" goes out only after it returns, so the
    // asker's success means the callback ran.
    if (peer_is_same_user(client) && receive_exactly(client, kRequest)) {
      on_reveal();
      send_all(client, kReply);
    }
    ::close(client);
  }
}

}  // namespace

InstanceClaim claim_single_instance(std::function<void()> on_reveal) {
  const std::string lock_path = runtime_path("lock");
  // No links followed and owned by us: in a shared /tmp another user could have planted it.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {};
  struct stat st {};
  // The file must be a regular file owned by this user; otherwise the claim is empty.
  if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {};
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK means another process holds the lock; any other failure makes the role
    // Unavailable.
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return {held ? InstanceRole::AlreadyRuns : InstanceRole::Unavailable, nullptr};
  }
  auto lock = std::make_unique<LinuxInstanceLock>(fd);
  LinuxInstanceLock* owner = lock.get();
  // From here the role is First even if the socket cannot be set up; in that case a later start
  // cannot reach this instance to ask for a reveal.
  InstanceClaim claim{InstanceRole::First, std::move(lock)};

  // With the lock held, any socket left behind belongs to an instance that has ended.
  const std::string socket_path = runtime_path("sock");
  sockaddr_un address{};
  if (!fill_address(address, socket_path)) return claim;
  ::unlink(socket_path.c_str());
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0) return claim;
  // umask 0077 while binding leaves the socket file open to its owner only; the mask is
  // process-wide and is restored right after.
  const mode_t old_mask = ::umask(0077);
  const bool bound =
      ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(old_mask);
  if (!bound || ::listen(listen_fd, 8) != 0) {
    ::close(listen_fd);
    return claim;
  }
  owner->listen(listen_fd, std::move(on_reveal));
  return claim;
}

bool ask_running_instance_to_reveal() {
  sockaddr_un address{};
  if (!fill_address(address, runtime_path("sock"))) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  set_timeouts(fd, 2);
  // The checks short-circuit in order: no request is sent unless the connection succeeded and the
  // peer is the same user.
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                  peer_is_same_user(fd) && send_all(fd, kRequest) && receive_exactly(fd, kReply);
  ::close(fd);
  return ok;
}

}  // namespace platform
