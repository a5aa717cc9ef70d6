#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "driver/net/unix_device.h"
#include "runtime/posix/eintr_retry.h"
#include "runtime/posix/monotonic_clock.h"

namespace comterm {
namespace {

// A connect in progress is looked at this often; between two looks the caller is asked
// whether to give it up.
constexpr std::int64_t kConnectStepMs = 20;

// Connects `fd`; 0, ECANCELED when `given_up` said so, or the code of the failure. A
// listener whose backlog is full refuses at once (EAGAIN), and the reconnect loop tries
// again later.
int ConnectWithin(int fd, const sockaddr_un& address, std::int64_t deadline,
                  const std::function<bool()>& given_up) {
  const auto* target = reinterpret_cast<const sockaddr*>(&address);
  if (connect(fd, target, sizeof address) == 0) return 0;
  int status = errno;
  if (status != EINPROGRESS) return status;
  for (;;) {
    const std::int64_t left = deadline - MonotonicMilliseconds();
    if (left <= 0) return ETIMEDOUT;
    pollfd entry{fd, POLLOUT, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::min(left, kConnectStepMs)));
    if (ready > 0 || (ready < 0 && errno != EINTR)) break;
    if (given_up()) return ECANCELED;
  }
  socklen_t size = sizeof status;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &size) != 0) status = errno;
  return status;
}

}  // namespace

std::unique_ptr<UnixSocketTransport> UnixSocketTransport::Connect(
    const std::string& path, std::uint32_t timeout_ms, const std::function<bool()>& given_up,
    std::uint32_t aborted, std::uint32_t* error, std::string*) {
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
  const int status = ConnectWithin(fd, address, MonotonicMilliseconds() + timeout_ms, given_up);
  if (status != 0) {
    close(fd);
    *error = status == ECANCELED ? aborted : static_cast<std::uint32_t>(status);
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

std::int64_t UnixSocketTransport::Send(std::string_view bytes, std::uint32_t* error) {
  const int fd = static_cast<int>(socket_);
  // MSG_NOSIGNAL: a closed socket is an error code here, never a SIGPIPE.
  const ssize_t sent = RetryAfterSignal(
      [&] { return send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL); });
  if (sent >= 0) return sent;
  if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
  *error = static_cast<std::uint32_t>(errno);
  return -1;
}

bool UnixSocketTransport::IsConnectionLost(std::uint32_t code) {
  return code == ECONNRESET || code == EPIPE || code == ECONNABORTED || code == ENOTCONN;
}

}  // namespace comterm
