/*
 * Reads CLOCK_MONOTONIC and scales it to nanoseconds or milliseconds.
 */
#include "runtime/posix/monotonic_clock.h"

#include <time.h>

namespace comterm {

std::int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds are widened to 64 bits before scaling, so the product cannot overflow.
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t MonotonicMilliseconds() {
  return MonotonicNanoseconds() / 1000000;
}

}  // namespace comterm
