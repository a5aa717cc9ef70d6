// The millisecond tick: a 32-bit count that wraps at 2^32, and elapsed time between two.
#pragma once

#include <cstdint>

#include "driver/comm_api.h"
#include "runtime/tick_elapsed.h"

namespace comterm {

/// The current tick: the performance counter in milliseconds, low 32 bits, or the
/// system tick count where no performance counter exists.
std::uint32_t MillisecondTick(CommApi& comm);

}  // namespace comterm
