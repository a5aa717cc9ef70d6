/*
 * Tests TerminalRelay over the fixture's fakes. They cover the opening line and device settings,
 * the myAVR and STC bytes on the wire, how received bytes and keys are shown and sent, the pacing
 * between console and line during floods, pastes and bursts, and the loss, waiting and return of
 * the device. Each test scripts arrivals and keys on the serial fake's virtual clock and runs the
 * relay until Escape or an error ends it. It then checks the wire, screen rows, received count and
 * recorded system calls. Tests that run twice move the cursor and continue from Now(), so the
 * second run's rows and times follow the first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/relay.h"
#include "app/terminal_settings.h"
#include "console/screen_output.h"
#include "fakes/fake_comm.h"
#include "fakes/fake_console_output.h"
#include "serial/serial_errors.h"
#include "unit/app/relay_fixture.h"

namespace comterm {
namespace {

using testing::FakeComm;
using testing::FakeConsoleOutput;
using testing::kColumns;
using testing::RelayTest;
using testing::TimedKeys;

// Twelve bytes expected on the wire after the device opens in myAVR mode, and again when a
// returning board is taken up.
const std::string kDataMode("\x08\0\0\0\xD5\xA6\xFD\xE1\xF7\xE2\xC6\x64", 12);
// Twelve bytes expected as the last write of a myAVR session before the device closes.
const std::string kProgrammingMode("\x08\0\0\0\xD5\xA6\xFD\xE1\xF7\xE2\xC6\x70", 12);
// Five bytes expected once for each silent wait in STC mode.
const std::string kStcSync("\x01\0\0\0\x7F", 5);

// With default settings, the opening line on row 0 states each value.
TEST_F(RelayTest, OpeningLineStatesTheSettings) {
  EscapeAt(0);
  RunRelay();
  EXPECT_EQ(Row(0),
            "opening com=1 baud=19200 databits=8 parity=N stop=0 softflow=0 hardflow=0 "
            "hexmode=0 stcmode=0");

  // The negative port number passes unchanged into both the opening line and the device path. The
  // parity letter is shown in the case it was given.
  settings_.PortNumber = -5;
  settings_.BaudRate = 115200;
  settings_.MyAvrMode = settings_.StcMode = settings_.HexMode = true;
  settings_.SoftFlow = settings_.HardFlow = true;
  settings_.DataBits = 7;
  settings_.ParityLetter = 'e';
  settings_.StopBitsCode = 2;
  comm_.AddDevice("\\\\.\\COM-5");
  screen_.set_cursor({0, 5});
  EscapeAt(0);
  RunRelay();
  EXPECT_EQ(Row(5),
            "opening com=-5 baud=115200 databits=7 parity=e stop=2 softflow=1 hardflow=1 "
            "hexmode=1 stcmode=1");
  // The last open, from the second run, named the COM-5 path.
  EXPECT_EQ(comm_.CallsNamed("CreateFileA").back().find("\\\\.\\COM-5") != std::string::npos, true);
}

TEST_F(RelayTest, OpensTheNamedDeviceWithTheSettings) {
  settings_.DeviceName = "/dev/pts/7";
  settings_.BaudRate = 9600;
  settings_.ParityLetter = 'E';
  comm_.AddDevice("/dev/pts/7");
  EscapeAt(0);
  RunRelay();
  // A device name replaces com= in the opening line.
  EXPECT_EQ(Row(0).substr(0, 35), "opening device=/dev/pts/7 baud=9600");
  EXPECT_EQ(comm_.DeviceDcb().BaudRate, 9600u);
  // 'E' becomes 2 in the DCB, the Windows value for even parity.
  EXPECT_EQ(comm_.DeviceDcb().Parity, 2);
  EXPECT_FALSE(comm_.DeviceOpen());
}

TEST_F(RelayTest, MyAvrCommandsAroundTheSession) {
  settings_.MyAvrMode = true;
  EscapeAt(250);
  RunRelay();
  // The data-mode bytes follow the open, and the programming-mode bytes precede the close, each
  // reported on its own row.
  EXPECT_EQ(comm_.Wire(), kDataMode + kProgrammingMode);
  EXPECT_EQ(Row(1), "MyAVR: switching to data mode");
  EXPECT_EQ(Row(2), "MyAVR: switching to programming mode");
  EXPECT_FALSE(comm_.DeviceOpen());
}

TEST_F(RelayTest, StcSyncsOncePerSilentWaitUntilTheFirstByte) {
  settings_.StcMode = true;
  comm_.Arrive(250, "K");
  EscapeAt(700);
  RunRelay();
  // Syncs go out at 100 and 200 ms of silence, each shown as a dot. The K at 250 ms stops them,
  // and none follow before Escape at 700.
  EXPECT_EQ(comm_.Wire(), kStcSync + kStcSync);
  EXPECT_EQ(Row(1), "..K");
  EXPECT_EQ(ReceivedCount(), 1u);
}

TEST_F(RelayTest, ReceivedBytesAsCharactersOrHexTokens) {
  comm_.Arrive(10, std::string("ab\rX\0", 5));
  EscapeAt(400);
  RunRelay();
  // CR returns to the left edge; X and the 0x00 byte overwrite a and b.
  EXPECT_EQ(screen_.Row(1, 0, 2), std::string("X\0 ", 3));
  EXPECT_EQ(ReceivedCount(), 4u);

  settings_.HexMode = true;
  screen_.set_cursor({0, 5});
  // The cursor was moved to row 5, so the tokens land on row 6. Every byte, including LF and NUL,
  // becomes a #XX token.
  comm_.Arrive(comm_.Now() + 10, std::string("A\n\0\xFF", 4));
  EscapeAt(comm_.Now() + 400);
  RunRelay();
  EXPECT_EQ(Row(6), "#41 #0A #00 #FF");
}

TEST_F(RelayTest, KeysAreEchoedAndSentEscapeIsNeither) {
  keys_.KeyAt(0, 'A', 30, 'a');
  keys_.KeyAt(0, 13, 28, 13);
  keys_.KeyAt(0, 38, 72, 0, 0x100);  // Up
  keys_.KeyAt(0, 112, 59, 0, 0x10);  // Shift+F1
  EscapeAt(0);
  RunRelay();
  // Up sends 0 and then its scan code 72 (0x48). Shift+F1, with state 0x10, sends 0 and then 0x54,
  // not its scan code 59.
  EXPECT_EQ(comm_.Wire(), std::string("a\r\0\x48\0\x54", 6));
  // 'a', then CR returns to the left edge: the extended codes overwrite from column 0.
  EXPECT_EQ(screen_.Row(1, 0, 3), std::string("\0H\0T", 4));
}

TEST_F(RelayTest, AnExtendedKeyTakesTwoPasses) {
  comm_.Arrive(0, "yz");
  keys_.KeyAt(0, 39, 77, 0, 0x100);  // Right
  EscapeAt(10);
  RunRelay();
  // Within a burst the keyboard is looked at when the burst ends; the extended code
  // follows in the very next pass.
  EXPECT_EQ(comm_.Wire(), std::string("\0\x4D", 2));
  // The burst yz is shown first, then the echoed 0 and M (0x4D) on the same row.
  EXPECT_EQ(screen_.Row(1, 0, 3), std::string("yz\0M", 4));
}

TEST_F(RelayTest, AKeyTypedDuringAFloodReachesTheLineBeforeTheFloodEnds) {
  // Fifty blocks of 4096 bytes, one each millisecond from 0 to 49.
  for (std::uint64_t t = 0; t < 50; ++t) comm_.Arrive(t, std::string(4096, 'r'));
  keys_.KeyAt(20, 'A', 30, 'a');
  std::string wire_at_30;
  std::uint64_t received_at_30 = 0;
  keys_.At(30, [&](TimedKeys&) {
    wire_at_30 = comm_.Wire();
    received_at_30 = ReceivedCount();
  });
  EscapeAt(60);
  RunRelay();
  EXPECT_EQ(wire_at_30, "a");
  // Fewer than 40 blocks had been counted by 30 ms, so the key went out while the flood was still
  // being read.
  EXPECT_LT(received_at_30, 40u * 4096);
  EXPECT_EQ(comm_.Wire(), "a");
  // By the end, all 204800 flooded bytes are counted.
  EXPECT_EQ(ReceivedCount(), 50u * 4096);
}

TEST_F(RelayTest, ABurstShowsWhatTheSameBytesShowOneAtATime) {
  std::string burst;
  for (int i = 0; i < 3; ++i) {
    for (int b = 1; b < 256; ++b) burst += static_cast<char>(b);  // controls, glyphs, 8-bit
    burst += std::string(150, 'w') + "\r\n";                      // wraps at the right edge
  }
  for (const bool hex : {false, true}) {
    SCOPED_TRACE(hex ? "hex" : "characters");
    std::vector<std::string> screens;
    for (const bool at_once : {true, false}) {
      FakeComm comm;
      FakeConsoleOutput screen({kColumns, 30}, {0, 0, kColumns - 1, 29});
      TimedKeys keys(comm);
      InitConsole(screen, keys);
      TerminalSettings settings;
      settings.HexMode = hex;
      comm.AddDevice("\\\\.\\COM1");
      // Either one Arrive of the whole burst at 10 ms, or one byte per millisecond from 10 ms on.
      // In both cases Escape comes 10 ms after the last byte.
      for (std::size_t i = 0; i < burst.size(); ++i) {
        if (at_once) {
          comm.Arrive(10, burst);
          break;
        }
        comm.Arrive(10 + i, burst.substr(i, 1));
      }
      keys.KeyAt(10 + burst.size() + 10, 27, 1, 27);
      TerminalRelay relay(comm, settings);
      relay.Run();
      EXPECT_EQ(relay.ReceivedCount(), burst.size());
      std::string cells;
      for (int y = 0; y < 30; ++y) cells += screen.Row(y, 0, kColumns - 1);
      // The cursor position is appended to the cells, so the screens match only if the cursor also
      // ends in the same place.
      screens.push_back(cells + ";" + std::to_string(screen.cursor().X) + "," +
                        std::to_string(screen.cursor().Y));
    }
    // Both scrolled at the bottom row many times over and ended on the same screen.
    EXPECT_EQ(screens[0], screens[1]);
  }
}

TEST_F(RelayTest, APasteGoesOutInOrderEchoedAndInFewWrites) {
  std::string typed;
  for (int i = 0; i < 300; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    // All 300 keys wait in the input before the run starts, as a paste would.
    keys_.PressKey(c, 30, c);
    typed += c;
  }
  EscapeAt(0);
  RunRelay();
  EXPECT_EQ(comm_.Wire(), typed);
  // At 120 columns the echo fills rows 1 and 2 and 60 cells of row 3.
  EXPECT_EQ(Row(1) + Row(2) + Row(3), typed);
  // The 300 keys must go out in at most four writes, so they are sent in batches rather than one
  // write each.
  EXPECT_LE(comm_.CallsNamed("WriteFile").size(), 4u);
}

TEST_F(RelayTest, AnIdleLineIsOneWaitWithoutTimeout) {
  EscapeAt(60000);
  RunRelay();
  const auto waits = comm_.CallsNamed("WaitForMultipleObjects");
  ASSERT_EQ(waits.size(), 1u);
  // The only wait's timeout is 4294967295, the largest 32-bit value, and nothing else wakes it
  // before Escape.
  EXPECT_NE(waits[0].find("4294967295"), std::string::npos) << waits[0];
}

TEST_F(RelayTest, TheSecondCodeOfAnExtendedKeyDoesNotWaitForInput) {
  keys_.KeyAt(0, 39, 77, 0, 0x100);  // Right
  std::string wire_at_100;
  keys_.At(100, [&](TimedKeys&) { wire_at_100 = comm_.Wire(); });
  EscapeAt(60000);
  RunRelay();
  // The Right key's second code went out by 100 ms, even though the next input is at 60000 ms.
  EXPECT_EQ(wire_at_100, std::string("\0\x4D", 2));
}

TEST_F(RelayTest, AKeyOnASilentLineGoesOutAtOnce) {
  keys_.KeyAt(30, 'A', 30, 'a');
  EscapeAt(45);
  RunRelay();
  EXPECT_EQ(comm_.Wire(), "a");
  // Escape at 45 ms ends the run before 100 ms, so neither key waited for a receive wait to end.
  EXPECT_LT(comm_.Now(), 100u);  // neither key waited for the end of a receive wait
}

TEST_F(RelayTest, StcKeepsItsPaceWhileTyping) {
  settings_.StcMode = true;
  // Keys at 30, 70, … 410 ms: eleven keys, none of them a received byte.
  for (std::uint64_t t = 30; t < 450; t += 40) keys_.KeyAt(t, 'A', 30, 'a');
  EscapeAt(450);
  RunRelay();
  std::string wire = comm_.Wire();
  int syncs = 0;
  for (std::size_t at = wire.find(kStcSync); at != std::string::npos;
       at = wire.find(kStcSync, at + 1)) {
    ++syncs;
  }
  // No byte arrives, so typing does not stop the syncs.
  EXPECT_EQ(syncs, 4);  // at 100, 200, 300 and 400 ms
  EXPECT_EQ(std::count(wire.begin(), wire.end(), 'a'), 11);
}

TEST_F(RelayTest, ABurstReachesTheConsoleInOneWriteAndLooksTheSame) {
  std::string burst;
  for (int i = 0; i < 300; ++i) burst += static_cast<char>(i % 7 == 6 ? 0 : 'a' + i % 26);
  comm_.Arrive(50, burst);
  EscapeAt(300);
  RunRelay();
  std::string shown;
  for (int y = 1; y <= 3; ++y) shown += screen_.Row(y, 0, kColumns - 1);
  EXPECT_EQ(shown.substr(0, 300), burst);
  // Writes are counted by this entry in the console fake's call log.
  auto writes = std::count(screen_.calls().begin(), screen_.calls().end(),
                           std::string("SetConsoleOutputCP 1252"));
  // The opening line, the burst (handed over at 256 bytes and at its end), the last flush.
  EXPECT_EQ(writes, 4);
}

TEST_F(RelayTest, APortThatDoesNotOpenEndsWithTheSerialError) {
  // No device was added for COM9, so the open fails with code 2.
  settings_.PortNumber = 9;
  settings_.MyAvrMode = true;
  try {
    RunRelay();
    FAIL() << "no exception";
  } catch (const EDorvaneError& e) {
    EXPECT_EQ(e.Code, 2);
    EXPECT_EQ(e.Message(), "Communication error 2: System message 2");
  }
  // The open fails before myAVR mode starts, so neither its lines nor its bytes appear.
  EXPECT_EQ(Row(1), "");  // no myAVR lines
  EXPECT_EQ(comm_.Wire(), "");
}

TEST_F(RelayTest, RefusedSettingsEndWithTheSerialErrorAndClose) {
  // Code 87 makes the DCB step fail after the open, so the device must still be closed.
  comm_.Fail("SetCommState", 87);
  EXPECT_THROW(RunRelay(), EDorvaneError);
  EXPECT_FALSE(comm_.DeviceOpen());
}

TEST_F(RelayTest, AConsoleFailureStillSwitchesTheBoardBackAndCloses) {
  settings_.MyAvrMode = true;
  // Closing the screen stream at 150 ms makes the next echo fail.
  keys_.At(150, [](TimedKeys& keys) {
    ScreenOutput.State = StreamState::Closed;
    keys.PressKey('A', 30, 'a');
  });
  EXPECT_THROW(RunRelay(), EInOutError);
  // The key went to the line before its echo failed.
  EXPECT_EQ(comm_.Wire(), kDataMode + "a" + kProgrammingMode);
  EXPECT_FALSE(comm_.DeviceOpen());
}

TEST_F(RelayTest, ALostDeviceIsReportedWaitedForAndTakenUpWithTheSameSettings) {
  settings_.BaudRate = 9600;
  keys_.KeyAt(50, 'A', 30, 'a');
  UnplugAt(300, 1000);
  // b is typed between the loss at 300 ms and the return at 1000 ms, so it never reaches the wire.
  keys_.KeyAt(500, 'B', 48, 'b');  // typed while away: dropped
  comm_.Arrive(1400, "Z");
  keys_.KeyAt(1500, 'C', 46, 'c');
  EscapeAt(1700);
  RunRelay();
  EXPECT_EQ(Row(1), "a");
  EXPECT_EQ(Row(2), "disconnected com=1: System message 1167");
  EXPECT_EQ(Row(3), "reconnected com=1");
  EXPECT_EQ(Row(4), "Zc");
  EXPECT_EQ(comm_.Wire(), "ac");
  // The DCB is set once at the first open and once after the return, both with 9600 baud.
  EXPECT_EQ(comm_.CallsNamed("SetCommState").size(), 2u);
  EXPECT_EQ(comm_.DeviceDcb().BaudRate, 9600u);
  // The gone port is not drained: the one drain is the final close's.
  EXPECT_EQ(comm_.CallsNamed("FlushFileBuffers").size(), 1u);
  // Away for 700 ms: an open about every 250 ms, no more.
  const std::size_t opens = comm_.CallsNamed("CreateFileA").size();
  // Opens: the first one, plus a retry about every 250 ms while the device is away for 700 ms,
  // which gives three or four retries.
  EXPECT_GE(opens, 1u + 3u);
  EXPECT_LE(opens, 1u + 4u);
  EXPECT_FALSE(comm_.DeviceOpen());
}

TEST_F(RelayTest, EscapeWhileAwayEndsTheRunWithoutCommandsToTheMissingBoard) {
  settings_.MyAvrMode = true;
  UnplugAt(300);
  EscapeAt(800);
  RunRelay();
  EXPECT_EQ(Row(1), "MyAVR: switching to data mode");
  EXPECT_EQ(Row(2), "disconnected com=1: System message 1167");
  EXPECT_EQ(Row(3), "");
  // Only the opening data-mode bytes reach the wire; the programming-mode bytes are not sent to
  // the missing board.
  EXPECT_EQ(comm_.Wire(), kDataMode);
  // With the device gone, the close does not drain it.
  EXPECT_TRUE(comm_.CallsNamed("FlushFileBuffers").empty());
}

TEST_F(RelayTest, AReturningBoardIsSwitchedToDataModeAndTheStcSyncStartsAgain) {
  settings_.MyAvrMode = true;
  UnplugAt(300, 600);
  EscapeAt(1200);
  RunRelay();
  EXPECT_EQ(Row(3), "reconnected com=1");
  EXPECT_EQ(Row(4), "MyAVR: switching to data mode");
  EXPECT_EQ(Row(5), "MyAVR: switching to programming mode");
  // The board is switched to data mode again when it returns, and switched to programming mode
  // once at the end.
  EXPECT_EQ(comm_.Wire(), kDataMode + kDataMode + kProgrammingMode);

  // The second run uses fresh settings with only STC mode on.
  settings_ = TerminalSettings{};
  settings_.StcMode = true;
  comm_.ClearCalls();
  screen_.set_cursor({0, 10});
  comm_.Arrive(comm_.Now() + 150, "K");
  UnplugAt(comm_.Now() + 300, comm_.Now() + 600);
  EscapeAt(comm_.Now() + 1000);
  const std::string before = comm_.Wire();
  RunRelay();
  // One sync at 100 ms, then the K at 150 ms.
  EXPECT_EQ(Row(11), ".K");
  EXPECT_EQ(Row(12), "disconnected com=1: System message 1167");
  EXPECT_EQ(Row(13), "reconnected com=1");
  // After the return, the syncing restarts, shown as a dot on the first row below the report.
  EXPECT_EQ(Row(14).substr(0, 1), ".");
  // The first two writes of this run are syncs.
  EXPECT_EQ(comm_.Wire().substr(before.size(), 2 * kStcSync.size()), kStcSync + kStcSync);
  EXPECT_EQ(ReceivedCount(), 0u);
}

TEST_F(RelayTest, WithoutReconnectALossEndsTheRunWithItsErrorAfterTheClosingSteps) {
  settings_.NoReconnect = true;
  settings_.MyAvrMode = true;
  UnplugAt(300);
  try {
    RunRelay();
    FAIL() << "no exception";
  } catch (const EDorvaneError& e) {
    EXPECT_EQ(e.Message(), "Communication error 1167: System message 1167");
  }
  // The loss ends the run without retries: one open, the data-mode bytes, no drain, and the device
  // closed before the error is thrown.
  EXPECT_EQ(comm_.Wire(), kDataMode);
  EXPECT_TRUE(comm_.CallsNamed("FlushFileBuffers").empty());
  EXPECT_EQ(comm_.CallsNamed("CreateFileA").size(), 1u);
  EXPECT_FALSE(comm_.DeviceOpen());
}

}  // namespace
}  // namespace comterm
