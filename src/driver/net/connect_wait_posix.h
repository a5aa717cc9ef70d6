// The wait of a non-blocking connect, shared by the TCP and UNIX-domain sockets.
#pragma once

#include <cstdint>
#include <functional>

namespace comterm {

/// Waits until the connect in progress on `fd` has ended, `deadline` (on the monotonic
/// millisecond clock) has passed (ETIMEDOUT) or `given_up`, asked every 20 ms, says so
/// (ECANCELED); 0 or the connect's failure code.
int AwaitConnect(int fd, std::int64_t deadline, const std::function<bool()>& given_up);

}  // namespace comterm
