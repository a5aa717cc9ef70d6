#include "serial/ticks.h"

#include <cmath>
#include <optional>

namespace comterm {
namespace {

// The performance counter in `per_second` units, low 32 bits; nullopt without a counter.
std::optional<std::uint32_t> CounterTick(CommApi& comm, long double per_second) {
  std::int64_t frequency = 0;
  if (!comm.QueryPerformanceFrequency(&frequency) || frequency <= 0) return std::nullopt;
  std::int64_t counter = 0;
  comm.QueryPerformanceCounter(&counter);
  // Multiplying first keeps whole units exact in extended precision.
  long double units =
      static_cast<long double>(counter) * per_second / static_cast<long double>(frequency);
  if (units < 0) units = 0;
  // Reduced before the conversion, which is only defined for values that fit.
  units = std::fmod(std::trunc(units), 4294967296.0L);
  return static_cast<std::uint32_t>(units);
}

}  // namespace

std::uint32_t MillisecondTick(CommApi& comm) {
  const std::optional<std::uint32_t> tick = CounterTick(comm, 1000.0L);
  return tick ? *tick : comm.GetTickCount();
}

std::uint32_t MicrosecondTick(CommApi& comm) {
  const std::optional<std::uint32_t> tick = CounterTick(comm, 1000000.0L);
  return tick ? *tick : comm.GetTickCount() * 1000u;
}

}  // namespace comterm
