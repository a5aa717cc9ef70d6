// The built terminal on a serial line that stops taking bytes (a pty nobody reads): the
// keys typed fill what the line holds, and Escape still ends the session at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "harness/console_job.h"
#include "harness/pty_pair.h"

namespace comterm {
namespace {

using namespace std::chrono_literals;
using testing::ConsoleJob;
using testing::PtyPair;

constexpr auto kPatience = 5s;

// Each write waited out a 30 s guard on the port alone before a key was read again.
TEST(HeldLineEndToEnd, EscapeEndsTheSessionWhileTheLineDoesNotDrain) {
  PtyPair serial;
  ConsoleJob job({COMTERM_BINARY, "--device=" + serial.slave_path(), "--no-echo"});
  ASSERT_TRUE(job.WaitForOutput("opening device=", kPatience));
  job.Type("~");  // the port is open once a key comes through
  ASSERT_EQ(serial.Read(1, kPatience), "~");
  // More than a pty holds: from some point on every write waits for a reader.
  for (int i = 0; i < 40; ++i) {
    job.Type(std::string(4096, 'k'));
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(500ms);
  const auto pressed = std::chrono::steady_clock::now();
  job.Type("\x1b");
  EXPECT_TRUE(job.WaitForOutput("[comterm] line not draining: ", 40s));
  const std::optional<int> status = job.NextStatus(40s);
  const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - pressed);
  std::cout << "Escape on a line that does not drain: " << latency.count() << " ms\n";
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_LT(latency, 3s);
}

}  // namespace
}  // namespace comterm
