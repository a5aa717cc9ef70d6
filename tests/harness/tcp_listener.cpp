/*
 * Gives a test its own loopback TCP server that holds one client connection at a time. Accept
 * swaps the current client for the next waiting one, and Write, Read, Unread and WaitForClose all
 * act on that client. Close ends both the client and the listening socket. Every wait goes through
 * poll against a deadline.
 */
#include "harness/tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace comterm::testing {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // The result is clamped at 0, because a negative poll timeout would block forever, while 0 only
  // checks once.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool WaitReadable(int fd, Clock::time_point deadline) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, MillisecondsLeft(deadline)) > 0;
}

}  // namespace

TcpListener::TcpListener(std::uint16_t port, int backlog) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  // SO_REUSEADDR lets a port that a closed listener left in TIME_WAIT be bound again.
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t size = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener_, backlog) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
}

TcpListener::~TcpListener() {
  Close();
}

bool TcpListener::Accept(std::chrono::milliseconds timeout) {
  if (!WaitReadable(listener_, Clock::now() + timeout)) return false;
  // The previous client is closed first, so at most one connection is held.
  if (client_ >= 0) close(client_);
  client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  return client_ >= 0;
}

void TcpListener::Write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
    const ssize_t n = send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("write to the client failed");
    done += static_cast<std::size_t>(n);
  }
}

std::string TcpListener::Read(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string got;
  while (got.size() < count && WaitReadable(client_, deadline)) {
    char chunk[4096];
    // Asks for no more than is still wanted, so any bytes beyond `count` stay queued for the next
    // Read or Unread.
    const ssize_t n = recv(client_, chunk, std::min(sizeof chunk, count - got.size()), 0);
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

std::size_t TcpListener::Unread() const {
  int waiting = 0;
  // Returns 0 when there is no client or the FIONREAD query fails.
  if (client_ < 0 || ioctl(client_, FIONREAD, &waiting) != 0) return 0;
  return static_cast<std::size_t>(waiting);
}

bool TcpListener::WaitForClose(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (WaitReadable(client_, deadline)) {
    char chunk[4096];
    // recv returns 0 at the peer's end of stream; anything that arrives before that is read and
    // thrown away.
    if (recv(client_, chunk, sizeof chunk, 0) <= 0) return true;
  }
  return false;
}

void TcpListener::Close() {
  if (client_ >= 0) close(client_);
  if (listener_ >= 0) close(listener_);
  // Both are set to -1 so that the destructor's Close has nothing left to close.
  client_ = -1;
  listener_ = -1;
}

}  // namespace comterm::testing
