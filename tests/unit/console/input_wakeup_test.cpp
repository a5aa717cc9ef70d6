/*
 * InputWakeup wraps an input descriptor and exposes one descriptor of its own for poll. That
 * descriptor is readable while the wrapped input has bytes, after an armed timer expires until
 * Disarm takes the expiry, and while SetReady(true) is in force. The test checks each of these
 * sources on and off in turn, using a pipe as the input.
 */
#include "console/posix/input_wakeup.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace comterm {
namespace {

// poll returns 1 only when the single descriptor is ready, 0 on timeout and -1 on error, so an
// error also counts as not readable here.
bool Readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1;
}

TEST(InputWakeup, ReadableWithInputQueuedKeysAndWhenAHeldKeyIsDue) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  {
    InputWakeup wakeup(input[0]);
    EXPECT_FALSE(Readable(wakeup.Descriptor(), 0));
    ASSERT_EQ(write(input[1], "x", 1), 1);
    EXPECT_TRUE(Readable(wakeup.Descriptor(), 0));
    char byte;
    ASSERT_EQ(read(input[0], &byte, 1), 1);
    // Once the byte is read back out of the pipe, the wakeup is no longer readable, so it follows
    // the input's current state rather than latching it.
    EXPECT_FALSE(Readable(wakeup.Descriptor(), 0));

    wakeup.ArmAfter(5);
    EXPECT_TRUE(Readable(wakeup.Descriptor(), 5000));
    wakeup.Disarm();  // the expiry is taken: no longer readable
    EXPECT_FALSE(Readable(wakeup.Descriptor(), 0));

    wakeup.ArmAfter(60000);
    wakeup.Disarm();
    // An armed timer that is disarmed before it expires leaves nothing readable, even after
    // waiting 20 ms.
    EXPECT_FALSE(Readable(wakeup.Descriptor(), 20));

    // Queued keys: readable until told otherwise, however often it is waited on.
    wakeup.SetReady(true);
    // Two SetReady(true) calls are undone by one SetReady(false), so readiness is a flag and not a
    // count.
    wakeup.SetReady(true);
    EXPECT_TRUE(Readable(wakeup.Descriptor(), 0));
    EXPECT_TRUE(Readable(wakeup.Descriptor(), 0));
    wakeup.SetReady(false);
    EXPECT_FALSE(Readable(wakeup.Descriptor(), 0));
  }
  close(input[0]);
  close(input[1]);
}

}  // namespace
}  // namespace comterm
