/*
 * Checks how transfer status lines are worded and how often redraws happen. The braced triple is
 * bytes sent, total and retries, and the number after it is elapsed milliseconds.
 */
#include "transfer/transfer_text.h"

#include <gtest/gtest.h>

namespace comterm {
namespace {

TEST(TransferText, ProgressRowAndFinalLines) {
  // 262144 bytes in 20 s is 13107 B/s, shown as 13.1 kB/s. The 786432 bytes left take about 60 s,
  // hence 1:00.
  EXPECT_EQ(ProgressRow("fw.bin", {262144, 1048576, 2}, 20000),
            "fw.bin: 262144 of 1048576 bytes (25%), 13.1 kB/s, 1:00 left, 2 retries");
  EXPECT_EQ(ProgressRow("a b", {0, 5000, 0}, 0),
            "a b: 0 of 5000 bytes (0%), 0.0 kB/s, ?:?? left, 0 retries");
  // A zero total counts as complete, 100%, while the time left stays unknown.
  EXPECT_EQ(ProgressRow("e", {0, 0, 0}, 10),
            "e: 0 of 0 bytes (100%), 0.0 kB/s, ?:?? left, 0 retries");
  EXPECT_EQ(SentLine("../img/fw.bin", {1048576, 1048576, 3}, 91250),
            "sent ../img/fw.bin: 1048576 bytes in 91.2 s (11.4 kB/s), 3 retries");
  EXPECT_EQ(SentLine("e", {0, 0, 0}, 0), "sent e: 0 bytes in 0.0 s (0.0 kB/s), 0 retries");
  EXPECT_EQ(SentLine("x", {1, 1, 0}, 100, "a note"),
            "sent x: 1 bytes in 0.1 s (0.0 kB/s), 0 retries, a note");
  EXPECT_EQ(StoppedLine("fw.bin", {2048, 4096, 10}, "cancelled by the receiver"),
            "sending fw.bin stopped: cancelled by the receiver, 2048 of 4096 bytes sent, "
            "10 retries");
}

// Due is true on the first call and then only once 100 has passed since the last true: 104−5 = 99
// is refused, 105 is accepted and 110 is refused.
TEST(TransferText, RedrawsAtMostTenTimesASecond) {
  RedrawThrottle throttle;
  EXPECT_TRUE(throttle.Due(5));
  EXPECT_FALSE(throttle.Due(104));
  EXPECT_TRUE(throttle.Due(105));
  EXPECT_FALSE(throttle.Due(110));
  EXPECT_TRUE(throttle.Due(400));
}

}  // namespace
}  // namespace comterm
