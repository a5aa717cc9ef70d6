/*
 * Computes the distance between two wrapping 32-bit ticks.
 */
#include "runtime/tick_elapsed.h"

namespace comterm {

std::uint32_t TickElapsed(std::uint32_t old_tick, std::uint32_t new_tick) {
  if (old_tick == new_tick) return 0;
  // Adding 2^31 to both keeps their difference: old 0xFFFFFFF0 and new 0x10 become 0x7FFFFFF0 and
  // 0x80000010, giving 32.
  if (new_tick < old_tick) {
    old_tick += 0x80000000u;
    new_tick += 0x80000000u;
  }
  std::uint32_t d = new_tick - old_tick;
  if (new_tick < old_tick && d > 0) d = old_tick - new_tick;
  return d;
}

}  // namespace comterm
