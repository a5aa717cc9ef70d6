/*
 * Connects a non-blocking UNIX-domain stream socket on POSIX, bounded by a deadline on the
 * monotonic clock and by the give-up check, then hands the connected descriptor to
 * SocketTransport.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/net/connect_wait_posix.h"
#include "driver/net/unix_device.h"
#include "runtime/posix/monotonic_clock.h"

namespace comterm {
namespace {

// Connects `fd`; 0, ECANCELED when `given_up` said so, or the code of the failure. A
// listener whose backlog is full refuses at once (EAGAIN), and the reconnect loop tries
// again later.
int ConnectWithin(int fd, const sockaddr_un& address, std::int64_t deadline,
                  const std::function<bool()>& given_up) {
  const auto* target = reinterpret_cast<const sockaddr*>(&address);
  // A local connect usually succeeds or fails here at once. EINPROGRESS hands the wait to
  // AwaitConnect, along with the deadline and given_up.
  if (connect(fd, target, sizeof address) == 0) return 0;
  const int status = errno;
  return status == EINPROGRESS ? AwaitConnect(fd, deadline, given_up) : status;
}

}  // namespace

std::unique_ptr<SocketTransport> ConnectUnixSocket(const std::string& path,
                                                   std::uint32_t timeout_ms,
                                                   const std::function<bool()>& given_up,
                                                   std::uint32_t aborted, std::uint32_t* error,
                                                   std::string*) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Using >= keeps one byte for the terminating zero that the zeroed address supplies. Where
  // sun_path is 108 bytes, paths of at most 107 bytes are accepted.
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
    // The descriptor is closed on every failed connect, because no transport owns it yet.
    close(fd);
    *error = status == ECANCELED ? aborted : static_cast<std::uint32_t>(status);
    return nullptr;
  }
  return SocketTransport::Adopt(static_cast<std::uintptr_t>(fd), error);
}

}  // namespace comterm
