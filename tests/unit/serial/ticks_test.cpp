/*
 * Checks the 32-bit tick helpers: TickElapsed's difference between two ticks, and MillisecondTick
 * and MicrosecondTick reading FakeComm's clock through the performance counter, or through
 * GetTickCount when the counter is switched off.
 */
#include <gtest/gtest.h>

#include "fakes/fake_comm.h"
#include "serial/ticks.h"

namespace comterm::testing {
namespace {

// The 0xFFFFFF00 to 256 case counts 256 ticks up to the wrap plus 256 after it, giving 512. A step
// back from 300 to 44 comes out as the 256-tick distance.
TEST(TickElapsedTest, ForwardWrappedAndSteppedBack) {
  const struct {
    std::uint32_t old_tick, new_tick, elapsed;
  } cases[] = {
      {5, 5, 0},
      {10, 250, 240},
      {0xFFFFFF00u, 256, 512},
      {300, 44, 256},
      {0, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu},
      {0xFFFFFFFFu, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TickElapsed(c.old_tick, c.new_tick), c.elapsed) << c.old_tick << " " << c.new_tick;
  }
}

TEST(MillisecondTickTest, PerformanceCounterWrapsAt32BitsAndTickCountIsTheFallback) {
  FakeComm comm;
  // A clock at 2^32 + 7 ms reads as 7, so the millisecond tick keeps only the low 32 bits.
  comm.SetNow((std::uint64_t{1} << 32) + 7);
  EXPECT_EQ(MillisecondTick(comm), 7u);
  EXPECT_EQ(comm.Calls(),
            (std::vector<std::string>{"QueryPerformanceFrequency()", "QueryPerformanceCounter()"}));
  comm.SetPerformanceCounter(false);
  comm.SetNow(123456);
  EXPECT_EQ(MillisecondTick(comm), 123456u);
  EXPECT_EQ(comm.Calls().back(), "GetTickCount()");
}

TEST(MicrosecondTickTest, ScalesTheCounterAndWrapsAt32Bits) {
  FakeComm comm;
  comm.SetNow(1234);
  EXPECT_EQ(MicrosecondTick(comm), 1234000u);
  // 4294968 ms is 4294968000 us, 704 us past the wrap.
  comm.SetNow(4294968);
  EXPECT_EQ(MicrosecondTick(comm), 704u);
  // The GetTickCount fallback is scaled as well: 5 ms reads as 5000 us.
  comm.SetPerformanceCounter(false);
  comm.SetNow(5);
  EXPECT_EQ(MicrosecondTick(comm), 5000u);
}

}  // namespace
}  // namespace comterm::testing
