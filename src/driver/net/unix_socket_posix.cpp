#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/net/unix_device.h"
#include "runtime/posix/eintr_retry.h"
#include "runtime/posix/monotonic_clock.h"

namespace comterm {
namespace {

// Waits until `fd` has one of `events` or `deadline` has passed: false on the time-out.
bool PollUntil(int fd, short events, std::int64_t deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const std::int64_t left = deadline - MonotonicMilliseconds();
    if (left <= 0) return false;
    const int ready = poll(&entry, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the next call reports the error
  }
}

// Connects `fd`; 0, or the code of the failure. A listener whose backlog is full
// refuses at once (EAGAIN), and the reconnect loop tries again later.
int ConnectWithin(int fd, const sockaddr_un& address, std::int64_t deadline) {
  const auto* target = reinterpret_cast<const sockaddr*>(&address);
  if (connect(fd, target, sizeof address) == 0) return 0;
  int status = errno;
  if (status == EINPROGRESS) {
    if (!PollUntil(fd, POLLOUT, deadline)) return ETIMEDOUT;
    socklen_t size = sizeof status;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &size) != 0) status = errno;
  }
  return status;
}

}  // namespace

std::unique_ptr<UnixSocketTransport> UnixSocketTransport::Connect(const std::string& path,
                                                                  std::uint32_t timeout_ms,
                                                                  std::uint32_t* error,
                                                                  std::string*) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    *error = ENAMETOOLONG;
    return nullptr;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = static_cast<std::uint32_t>(errno);
    return nullptr;
  }
  const int status = ConnectWithin(fd, address, MonotonicMilliseconds() + timeout_ms);
  if (status != 0) {
    close(fd);
    *error = static_cast<std::uint32_t>(status);
    return nullptr;
  }
  const auto handle = static_cast<std::uintptr_t>(fd);
  return std::unique_ptr<UnixSocketTransport>(new UnixSocketTransport(handle, handle));
}

UnixSocketTransport::~UnixSocketTransport() {
  close(static_cast<int>(socket_));
}

std::int64_t UnixSocketTransport::Receive(char* buffer, std::size_t size, std::uint32_t* error) {
  const int fd = static_cast<int>(socket_);
  const ssize_t got = RetryAfterSignal([&] { return recv(fd, buffer, size, MSG_DONTWAIT); });
  if (got > 0) return got;
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  *error = got == 0 ? ECONNRESET : static_cast<std::uint32_t>(errno);
  return -1;
}

bool UnixSocketTransport::Send(std::string_view bytes, std::uint32_t timeout_ms,
                               std::uint32_t* error) {
  const int fd = static_cast<int>(socket_);
  const std::int64_t deadline = MonotonicMilliseconds() + timeout_ms;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a closed socket is an error code here, never a SIGPIPE.
    const ssize_t sent = RetryAfterSignal(
        [&] { return send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL); });
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = static_cast<std::uint32_t>(errno);
      return false;
    }
    if (!PollUntil(fd, POLLOUT, deadline)) {
      *error = ETIMEDOUT;
      return false;
    }
  }
  return true;
}

bool UnixSocketTransport::IsConnectionLost(std::uint32_t code) {
  return code == ECONNRESET || code == EPIPE || code == ECONNABORTED || code == ENOTCONN;
}

}  // namespace comterm
