// Elapsed time between two readings of a 32-bit millisecond tick that wraps at 2^32.
#pragma once

#include <cstdint>

namespace comterm {

/// Milliseconds from `old_tick` to `new_tick`, allowing for one wrap of the counter; a
/// tick that stepped back gives the distance backwards.
std::uint32_t TickElapsed(std::uint32_t old_tick, std::uint32_t new_tick);

}  // namespace comterm
