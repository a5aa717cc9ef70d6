// The system's monotonic clock, the one time base of the POSIX backends.
#pragma once

#include <cstdint>

namespace comterm {

/// Nanoseconds of the monotonic clock.
std::int64_t MonotonicNanoseconds();

/// Milliseconds of the monotonic clock.
std::int64_t MonotonicMilliseconds();

}  // namespace comterm
