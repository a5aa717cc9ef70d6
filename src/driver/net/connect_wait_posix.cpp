#include "driver/net/connect_wait_posix.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "runtime/posix/monotonic_clock.h"

namespace comterm {
namespace {

// A connect in progress is looked at this often; between two looks the caller is asked
// whether to give it up.
constexpr std::int64_t kConnectStepMs = 20;

}  // namespace

int AwaitConnect(int fd, std::int64_t deadline, const std::function<bool()>& given_up) {
  for (;;) {
    const std::int64_t left = deadline - MonotonicMilliseconds();
    if (left <= 0) return ETIMEDOUT;
    pollfd entry{fd, POLLOUT, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::min(left, kConnectStepMs)));
    if (ready > 0 || (ready < 0 && errno != EINTR)) break;
    if (given_up()) return ECANCELED;
  }
  int status = 0;
  socklen_t size = sizeof status;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &size) != 0) status = errno;
  return status;
}

}  // namespace comterm
