// The millisecond and microsecond ticks: 32-bit counts that wrap at 2^32.
#pragma once

#include <cstdint>

#include "driver/comm_api.h"
#include "runtime/tick_elapsed.h"

namespace comterm {

/// The current tick: the performance counter in milliseconds, low 32 bits, or the
/// system tick count where no performance counter exists.
std::uint32_t MillisecondTick(CommApi& comm);

/// The performance counter in microseconds, low 32 bits (wrapping every 71 minutes), or
/// the system tick count times 1000 where no performance counter exists.
std::uint32_t MicrosecondTick(CommApi& comm);

}  // namespace comterm
