// The binary started with a standard stream closed (`>&-`, `<&-`): a closed output
// discards what is shown without spinning, a closed input ends the session as the end of
// input does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "harness/pty_pair.h"
#include "harness/terminal_session.h"

namespace comterm {
namespace {

using namespace std::chrono_literals;
using testing::PtyPair;
using testing::TerminalSession;

// `command` run by bash, which prints the CPU seconds it took after it ended.
std::string Timed(const std::string& command) {
  return "bash -c 'TIMEFORMAT=\"cpu %U %S\"; time " + command + "'";
}

// The user and system CPU seconds the timed command reported, summed; -1 when none.
double CpuSeconds(const TerminalSession& session) {
  const std::string screen = session.ScreenText();
  const std::size_t at = screen.find("cpu ");
  double user = 0;
  double system = 0;
  if (at == std::string::npos ||
      std::sscanf(screen.c_str() + at, "cpu %lf %lf", &user, &system) != 2) {
    return -1;
  }
  return user + system;
}

// The keyboard's descriptor took number 1 and received text was written into it: the
// wake-up stayed signalled and the loop spun.
TEST(ClosedStreamsEndToEnd, AClosedOutputDiscardsReceivedTextAndKeysStillGoOut) {
  PtyPair serial;
  TerminalSession session(
      Timed(std::string(COMTERM_BINARY) + " --device=" + serial.slave_path() + " >&-"));
  session.Type("~");  // the port is open once a key comes through
  ASSERT_EQ(serial.Read(1, 5s), "~");
  serial.Write("received while nobody reads the output\r\n");
  EXPECT_EQ(serial.ReadUntilQuiet(1500ms), "");
  session.Type("k");
  EXPECT_EQ(serial.Read(1, 5s), "k");
  session.PressKey("Escape");
  EXPECT_EQ(session.WaitForExit(5s), 0);
  ASSERT_TRUE(session.WaitForText("cpu ", 5s)) << session.ScreenText();
  // Idle for about two seconds; a spinning loop takes all of them.
  EXPECT_LT(CpuSeconds(session), 1.0) << session.ScreenText();
  EXPECT_EQ(session.ScreenText().find("received"), std::string::npos);
}

// The keyboard's descriptor took number 0: nothing ever ended the session.
TEST(ClosedStreamsEndToEnd, AClosedInputEndsTheSessionAsTheEndOfInputDoes) {
  PtyPair serial;
  TerminalSession session(std::string(COMTERM_BINARY) + " --device=" + serial.slave_path() +
                          " <&-");
  EXPECT_EQ(session.WaitForExit(5s), 0) << session.ScreenText();
}

}  // namespace
}  // namespace comterm
