/*
 * Reserves a loopback TCP port by binding a socket that never listens, then reads back which port
 * the system gave. The socket stays open until release() or the destructor closes it; release()
 * marks it closed, so calling both is harmless.
 */
#include "support/closed_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

ClosedPort::ClosedPort() {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  // Bound but never listening: a connection to it is refused at once.
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(socket_);
    throw std::runtime_error("no loopback port could be taken");
  }
  port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() {
  release();
}

void ClosedPort::release() {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
}
