/*
 * Makes and uses TCP connections on POSIX without ever blocking. Connect resolves the host, tries
 * each address through ConnectOne against one shared deadline, and wraps the first descriptor that
 * connects; Adopt uses the descriptor itself as the wait handle. Receive and Send retry after
 * signals, return 0 when the socket would block and -1 with an errno code on failure; a close by
 * the peer on receive becomes ECONNRESET, which IsConnectionLost counts as lost.
 */
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "driver/net/connect_wait_posix.h"
#include "driver/net/socket_transport.h"
#include "runtime/posix/eintr_retry.h"
#include "runtime/posix/monotonic_clock.h"

namespace comterm {
namespace {

// One connection attempt to one address; the descriptor, or -1 with `error` set.
int ConnectOne(const addrinfo& address, std::int64_t deadline,
               const std::function<bool()>& given_up, std::uint32_t* error) {
  // Non-blocking makes connect return EINPROGRESS instead of waiting, so the deadline and given_up
  // can be honoured; SOCK_CLOEXEC keeps the descriptor out of child processes.
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
  if (fd < 0) {
    *error = static_cast<std::uint32_t>(errno);
    return -1;
  }
  int status = 0;
  // status stays 0 when the connect completes at once.
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) status = errno;
  if (status == EINPROGRESS) status = AwaitConnect(fd, deadline, given_up);
  // Any failure, including one AwaitConnect reports, closes the descriptor before the next address
  // is tried.
  if (status != 0) {
    close(fd);
    *error = static_cast<std::uint32_t>(status);
    return -1;
  }
  // Typed keys go out one by one; none should wait for the next.
  const int on = 1;
  // The result is not checked; the connection is used either way.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

std::unique_ptr<SocketTransport> SocketTransport::Connect(const std::string& host,
                                                          std::uint16_t port,
                                                          std::uint32_t timeout_ms,
                                                          const std::function<bool()>& given_up,
                                                          ConnectFailure* failure) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The port goes in as a decimal service string, so 23 becomes "23".
  const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (resolved != 0) {
    // This is a getaddrinfo code, not an errno value, which resolver tells the caller.
    failure->code = static_cast<std::uint32_t>(resolved);
    failure->resolver = true;
    failure->text = gai_strerror(resolved);
    return nullptr;
  }
  // One deadline covers every address, so a slow first address uses up time the later ones would
  // have had.
  const std::int64_t deadline = MonotonicMilliseconds() + timeout_ms;
  // ETIMEDOUT stands only when no attempt ran; otherwise the last attempt's code is reported.
  failure->code = ETIMEDOUT;
  int fd = -1;
  for (const addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
    if (MonotonicMilliseconds() >= deadline) break;
    fd = ConnectOne(*at, deadline, given_up, &failure->code);
    // A given-up attempt stops the loop, so no further address is tried.
    if (failure->code == ECANCELED) failure->given_up = true;
    if (failure->given_up) break;
  }
  freeaddrinfo(found);
  if (fd < 0) return nullptr;
  // The shown Adopt never fails, so a connected descriptor is always returned wrapped.
  return Adopt(static_cast<std::uintptr_t>(fd), &failure->code);
}

std::unique_ptr<SocketTransport> SocketTransport::Adopt(std::uintptr_t socket, std::uint32_t*) {
  return std::unique_ptr<SocketTransport>(new SocketTransport(socket, socket));
}

SocketTransport::~SocketTransport() {
  // The transport owns the descriptor; destroying it ends the connection.
  close(static_cast<int>(socket_));
}

std::int64_t SocketTransport::Receive(char* buffer, std::size_t size, std::uint32_t* error) {
  const int fd = static_cast<int>(socket_);
  const ssize_t got = RetryAfterSignal([&] { return recv(fd, buffer, size, MSG_DONTWAIT); });
  if (got > 0) return got;
  // 0 here means nothing to read yet; end of stream (got == 0) is reported below as a lost
  // connection instead.
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  *error = got == 0 ? ConnectionLostCode() : static_cast<std::uint32_t>(errno);
  return -1;
}

std::int64_t SocketTransport::Send(std::string_view bytes, std::uint32_t* error) {
  const int fd = static_cast<int>(socket_);
  // MSG_NOSIGNAL: a closed connection is an error code here, never a SIGPIPE.
  const ssize_t sent = RetryAfterSignal(
      [&] { return send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL); });
  // A partial send returns the count written; the caller keeps the rest for a later call.
  if (sent >= 0) return sent;
  if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
  *error = static_cast<std::uint32_t>(errno);
  return -1;
}

std::uint32_t SocketTransport::ConnectionLostCode() {
  return ECONNRESET;
}

bool SocketTransport::IsConnectionLost(std::uint32_t code) {
  switch (code) {
    case ECONNRESET:
    // EPIPE is what a send reports after the peer has closed.
    case EPIPE:
    case ECONNABORTED:
    case ENOTCONN:
    case ENETRESET:
    case ESHUTDOWN:
      return true;
    default:
      return false;
  }
}

}  // namespace comterm
