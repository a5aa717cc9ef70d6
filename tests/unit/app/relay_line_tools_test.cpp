// The relay with the line tools: stamps, the log, maps, echo and paced sending.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/received_log.h"
#include "app/relay.h"
#include "app/terminal_settings.h"
#include "runtime/exceptions.h"
#include "unit/app/relay_fixture.h"

namespace comterm {
namespace {

using testing::RelayTest;

// The twelve bytes the relay is expected to write last in myAVR mode. The log failure test
// compares them with the wire from offset 12 on, after the twelve bytes written when the session
// opens.
const std::string kProgrammingMode("\x08\0\0\0\xD5\xA6\xFD\xE1\xF7\xE2\xC6\x70", 12);
// The five bytes the relay writes for each silent wait in STC mode.
const std::string kStcSync("\x01\0\0\0\x7F", 5);

class RelayLineToolsTest : public RelayTest {
 protected:
  // The path joins gtest's random seed and the test's name, so each test has its own file in the
  // temp directory. Removing it here lets every ReceivedLog start from an empty file, and the
  // destructor removes it again afterwards.
  RelayLineToolsTest()
      : log_path_(std::filesystem::temp_directory_path() /
                  ("comterm-relay-log-" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove(log_path_);
  }
  ~RelayLineToolsTest() override { std::filesystem::remove(log_path_); }

  // Binary mode returns NUL, CR and LF bytes exactly as logged, so they can be compared with the
  // received string.
  std::string LogContents() const {
    std::ifstream in(log_path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Each character is queued at the same virtual time with zero virtual-key and scan codes, so
  // only its character reaches the relay.
  void Type(std::uint64_t at, const std::string& keys) {
    for (const char k : keys) keys_.KeyAt(at, 0, 0, k);
  }

  std::filesystem::path log_path_;
};

TEST_F(RelayLineToolsTest, AStampStatesWhenTheLinesFirstByteCame) {
  settings_.Timestamps = TimestampFormat::Elapsed;
  comm_.Arrive(100, "one\r\n");
  // "two" arrives in two parts. Its stamp is [0.300], the time its first part came, not 450, when
  // the line ends.
  comm_.Arrive(300, "tw");
  comm_.Arrive(450, "o\r\n");
  // The echoed k begins row 3 without a stamp, and x at 620 ms takes its own stamp after it on
  // that row.
  keys_.KeyAt(500, 'K', 37, 'k');  // an echo gets no stamp
  comm_.Arrive(620, "x");
  EscapeAt(700);
  RunRelay();
  EXPECT_EQ(Row(1), "[0.100] one");
  EXPECT_EQ(Row(2), "[0.300] two");
  EXPECT_EQ(Row(3), "k[0.620] x");
}

TEST_F(RelayLineToolsTest, HexBurstsStartRowsOfTheirOwn) {
  settings_.HexMode = true;
  settings_.Timestamps = TimestampFormat::Delta;
  comm_.Arrive(100, "AB");
  comm_.Arrive(190, "C");  // less than a receive wait after B: the same burst
  // The stamp reads +0.300: 400 minus the first burst's start at 100. It is not measured from C at
  // 190, which would give +0.210.
  comm_.Arrive(400, std::string("\n\0", 2));
  EscapeAt(600);
  RunRelay();
  EXPECT_EQ(Row(1), "[+0.000] #41 #42 #43");
  EXPECT_EQ(Row(2), "[+0.300] #0A #00");

  // An echo before the first burst leaves that burst a row of its own as well.
  screen_.set_cursor({0, 5});
  // The second run continues on the same fake clock, so every time is given relative to Now().
  keys_.KeyAt(comm_.Now() + 10, 'K', 37, 'k');
  comm_.Arrive(comm_.Now() + 50, "A");
  EscapeAt(comm_.Now() + 200);
  RunRelay();
  EXPECT_EQ(Row(6), "k");
  EXPECT_EQ(Row(7), "[+0.000] #41");
}

TEST_F(RelayLineToolsTest, MapsChangeWhatIsShownNotWhatIsLoggedOrCounted) {
  // LF is shown as CR LF and CR is dropped, so "one\n" and "two\r\n" each end their own row.
  settings_.ReceiveMap = {.LfToCrLf = true, .CrToCrLf = false, .IgnoreCr = true};
  const std::string received("one\ntwo\r\n\0", 10);
  comm_.Arrive(50, received);
  EscapeAt(300);
  {
    ReceivedLog log(log_path_.string());
    RunRelay(&log);
  }
  EXPECT_EQ(Row(1), "one");
  EXPECT_EQ(Row(2), "two");
  EXPECT_EQ(ReceivedCount(), 9u);
  EXPECT_EQ(LogContents(), received);

  // A second ReceivedLog on the same path must add to the earlier bytes, not replace them. In hex
  // mode the CR and LF appear as tokens and are not mapped.
  settings_.HexMode = true;
  screen_.set_cursor({0, 5});
  comm_.Arrive(comm_.Now() + 10, "a\r\n");
  EscapeAt(comm_.Now() + 300);
  {
    ReceivedLog log(log_path_.string());
    RunRelay(&log);
  }
  EXPECT_EQ(Row(6), "#61 #0D #0A");
  EXPECT_EQ(LogContents(), received + "a\r\n");  // appended
}

TEST_F(RelayLineToolsTest, StcSeesAByteTheMapHides) {
  settings_.StcMode = true;
  settings_.ReceiveMap.IgnoreCr = true;
  // IgnoreCr hides this CR from the screen. It still counts as the first byte, so syncing stops
  // after the dots at 100 and 200 ms.
  comm_.Arrive(250, "\r");
  EscapeAt(700);
  RunRelay();
  EXPECT_EQ(comm_.Wire(), kStcSync + kStcSync);
  EXPECT_EQ(Row(1), "..");
  EXPECT_EQ(ReceivedCount(), 1u);
}

TEST_F(RelayLineToolsTest, TheEchoShowsWhatWasSentOrNothing) {
  settings_.SendMap.CrToCrLf = true;
  // The typed CR goes out as CR LF. The echo shows a and b on separate rows.
  Type(0, "a\rb");
  EscapeAt(10);
  RunRelay();
  EXPECT_EQ(comm_.Wire(), "a\r\nb");
  EXPECT_EQ(Row(1), "a");
  EXPECT_EQ(Row(2), "b");

  // With NoEcho, the received r is shown but the typed cd is only sent.
  settings_.NoEcho = true;
  screen_.set_cursor({0, 5});
  comm_.Arrive(comm_.Now() + 5, "r");
  Type(comm_.Now(), "cd");
  EscapeAt(comm_.Now() + 50);
  RunRelay();
  EXPECT_EQ(comm_.Wire(), "a\r\nbcd");
  EXPECT_EQ(Row(6), "r");
}

// Keys a held line never took were dropped without a word when the write guard gave up.
TEST_F(RelayLineToolsTest, KeysTheLineDidNotTakeInTimeAreReported) {
  comm_.HoldWrites(true);
  Type(0, "abc");
  // Escape comes after the write guard of about 30 s has given up. The three echoes are still on
  // row 1, with the report on the row below.
  EscapeAt(31000);
  RunRelay();
  EXPECT_EQ(comm_.Wire(), "");
  EXPECT_EQ(Row(1), "abc");
  EXPECT_EQ(Row(2), "[comterm] line not draining: 3 keys dropped");
}

// A held write waited out its 30 s guard before Escape was even read.
TEST_F(RelayLineToolsTest, EscapeDuringAHeldWriteEndsTheRunAtOnce) {
  comm_.HoldWrites(true);
  Type(0, "abc");
  EscapeAt(500);
  RunRelay();
  // The run ends near 500 ms, long before the guard's 30 s, and the held keys are still reported.
  EXPECT_LT(comm_.Now(), 1000u);
  EXPECT_EQ(comm_.Wire(), "");
  EXPECT_EQ(Row(2), "[comterm] line not draining: 3 keys dropped");
}

TEST_F(RelayLineToolsTest, KeysTypedDuringAHeldWriteGoOutAfterIt) {
  // Writes are held until about 2000 ms. Keys typed in the meantime wait and then go out in the
  // order they were typed.
  comm_.HoldWrites(true, 2000);
  Type(0, "abc");
  Type(500, "d");
  keys_.KeyAt(600, 39, 77, 0, 0x100);  // Right: 0 then its extended code
  Type(700, "e");
  EscapeAt(3000);
  RunRelay();
  // Seven bytes: abc, d, the Right key's 0 and 0x4D, then e.
  EXPECT_EQ(comm_.Wire(), std::string("abcd\0\x4D"
                                      "e",
                                      7));
  EXPECT_GT(comm_.Now(), 2000u);
}

TEST_F(RelayLineToolsTest, PacedKeysGoOutOneADelayApartAndEscapeEndsAtOnce) {
  settings_.CharDelay = 20;
  Type(0, "abcdefghij");
  EscapeAt(95);
  RunRelay();
  // Escape at 95 ms ends the run before the sixth key is due at 100 ms.
  EXPECT_EQ(comm_.Wire(), "abcde");  // at 0, 20, 40, 60 and 80 ms
  EXPECT_LT(comm_.Now(), 100u);

  // With Escape 500 ms away, all ten keys go out 20 ms apart.
  Type(comm_.Now(), "abcdefghij");
  EscapeAt(comm_.Now() + 500);
  RunRelay();
  EXPECT_EQ(comm_.Wire(), "abcdeabcdefghij");
}

TEST_F(RelayLineToolsTest, TheLineDelayFollowsEnterOnly) {
  settings_.LineDelay = 150;
  Type(0, "ab\rcd");
  EscapeAt(140);
  RunRelay();
  // cd is held for 150 ms after the CR, and Escape at 140 ms comes first.
  EXPECT_EQ(comm_.Wire(), "ab\r");

  Type(comm_.Now(), "ab\rcd");
  // After 160 ms the line delay has passed, so cd follows.
  EscapeAt(comm_.Now() + 160);
  RunRelay();
  EXPECT_EQ(comm_.Wire(), "ab\rab\rcd");
}

TEST_F(RelayLineToolsTest, ALogThatCannotBeWrittenEndsTheRunAfterTheClosingSteps) {
  settings_.MyAvrMode = true;
  comm_.Arrive(50, "x");
  EscapeAt(300);
  // Writes to /dev/full fail with "No space left on device", so the first logged byte fails.
  ReceivedLog log("/dev/full");
  try {
    RunRelay(&log);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot write log file \"/dev/full\": No space left on device");
  }
  // The programming-mode bytes still reach the wire and the device is closed before the exception
  // leaves Run.
  EXPECT_EQ(comm_.Wire().substr(12), kProgrammingMode);
  EXPECT_FALSE(comm_.DeviceOpen());
}

// The constructor throws, and the message carries the system's text for the failed open.
TEST(ReceivedLogTest, AFileThatCannotBeOpenedIsNamedWithTheSystemsText) {
  try {
    ReceivedLog log("/nonexistent/dir/log");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Cannot open log file \"/nonexistent/dir/log\": No such file or directory");
  }
}

}  // namespace
}  // namespace comterm
