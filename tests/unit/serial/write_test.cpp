/*
 * Drives TBlockSerial's writes, bandwidth throttling and RTS toggling against the fixture's
 * FakeComm, checking the bytes on the wire, the logged driver calls, LastErrorCode, fake time and
 * status reports. Throttling books how long each transfer takes at the set rate, in NextSendTick
 * or NextReceiveTick, and sleeps before the next transfer until that booking ends. On the NT
 * family, RTS toggling is left to the driver's DCB. On the older family, the port raises RTS
 * around each write and polls the UART until the transmitter is empty.
 */
#include <gtest/gtest.h>

#include "serial_fixture.h"

namespace comterm::testing {
namespace {

using WriteTest = SerialTest;

// COM1's UART as the older Windows family reaches it: the line status register (base
// 0x3F8 + 5) and its transmitter-empty bit. After a write the transmitter is given 255 ms
// to empty.
constexpr const char* kReadCom1LineStatus = "ReadPortByte(0x3FD)";
constexpr std::uint8_t kTransmitterEmpty = 0x40;
constexpr std::uint64_t kTransmitterWaitMs = 255;

// The length goes first as four little-endian bytes, then the data, in two WriteFile calls that
// each report their own count. "\x7F" goes out as 01 00 00 00 7F. An empty block still sends its
// four zero bytes.
TEST_F(WriteTest, BlocksGoOutLengthFirstInTwoReportedWrites) {
  const struct {
    std::string block;
    std::string wire;
    std::vector<std::string> reports;
  } cases[] = {
      {"\x7F", std::string("\x01\0\0\0\x7F", 5), {"5:4", "5:1"}},
      {"", std::string(4, '\0'), {"5:4", "5:0"}},
      {"ABCDEFGH", std::string("\x08\0\0\0", 4) + "ABCDEFGH", {"5:4", "5:8"}},
  };
  for (const auto& c : cases) {
    FakeComm comm;
    comm.AddDevice(kCom1Path);
    TBlockSerial port(comm);
    port.OpenPort("COM1");
    std::vector<std::string> seen;
    port.OnStatus = [&](TBlockSerial&, THookSerialReason r, const std::string& v) {
      seen.push_back(ReportText(r, v));
    };
    port.WriteBlock(c.block);
    EXPECT_EQ(comm.Wire(), c.wire);
    EXPECT_EQ(seen, c.reports);
    EXPECT_EQ(comm.CallsNamed("WriteFile").size(), 2u);
    // The hook captures seen by reference and the port outlives seen in this scope, so it is
    // cleared before seen is destroyed.
    port.OnStatus = nullptr;
  }
}

TEST_F(WriteTest, KeyCostsOneWriteAndOneLineErrorCheck) {
  OpenCom1();
  port.WriteByte('k');
  EXPECT_EQ(DriverCalls(), (std::vector<std::string>{"WriteFile(port,1)", "ClearCommError(port)"}));
  EXPECT_EQ(comm.Wire(), "k");
  EXPECT_EQ(port.LastErrorCode, 0);
}

// The held write waits 30000 ms, is aborted with PurgeComm using the transmit-abort flag, and
// leaves nothing on the wire. It reports a count of 0 and sets errTimeout.
TEST_F(WriteTest, WriteHeldByFlowControlIsAbortedAfterTheDeadlockTimeout) {
  OpenCom1();
  comm.HoldWrites(true);
  port.WriteByte('x');
  const std::vector<std::string> expected = {
      "WriteFile(port,1)",    "WaitForSingleObject(port,30000)",
      "PurgeComm(port,0x1)",  "GetOverlappedResult(port,0)",
      "ClearCommError(port)",
  };
  EXPECT_EQ(DriverCalls(), expected);
  EXPECT_EQ(port.LastErrorCode, errTimeout);
  EXPECT_EQ(comm.Now(), 30000u);
  EXPECT_EQ(comm.Wire(), "");
  EXPECT_EQ(reports, std::vector<std::string>{"5:0"});
}

// The hold ends at 500, well inside the 30000 ms limit, so the pending write completes with all
// three bytes.
TEST_F(WriteTest, PendingWriteCompletesWhenTheHoldEnds) {
  OpenCom1();
  comm.HoldWrites(true, 500);
  EXPECT_EQ(port.WriteBuffer("abc", 3), 3);
  EXPECT_EQ(port.LastErrorCode, 0);
  EXPECT_EQ(comm.Now(), 500u);
  EXPECT_EQ(comm.Wire(), "abc");
}

// A pending overrun is recorded even though both bytes went out. A WriteFile failure returns 0 and
// records the driver's error code 22 with its message text.
TEST_F(WriteTest, FailuresAndLineErrorsAreRecordedWithTheCount) {
  OpenCom1();
  comm.Arrive(0, "", kCeOverrun);
  EXPECT_EQ(port.WriteBuffer("ab", 2), 2);
  EXPECT_EQ(port.LastErrorCode, errOverrun);

  comm.Fail("WriteFile", 22);
  EXPECT_EQ(port.WriteBuffer("cd", 2), 0);
  EXPECT_EQ(port.LastErrorCode, 22);
  EXPECT_EQ(port.LastErrorText, "System message 22\r\n");
  EXPECT_EQ(reports, (std::vector<std::string>{"5:2", "5:0"}));
}

TEST_F(WriteTest, ClosedPortSendsNothingReportsNothingAndWaitsForNothing) {
  port.WriteByte('a');
  port.WriteBlock("abc");
  EXPECT_EQ(port.WriteBuffer("abc", 3), 0);
  EXPECT_EQ(port.LastErrorCode, errNotConnected);
  EXPECT_TRUE(comm.Calls().empty());
  EXPECT_TRUE(reports.empty());
}

TEST_F(WriteTest, NegativeLengthWritesNothing) {
  OpenCom1();
  // The negative length becomes a WriteFile of 0 bytes.
  EXPECT_EQ(port.WriteBuffer("abc", -3), 0);
  EXPECT_EQ(comm.CallsNamed("WriteFile"), std::vector<std::string>{"WriteFile(port,0)"});
}

using ThrottleTest = SerialTest;

// SetBandwidth sets the receive rate as well. 100 bytes at 9600 per second book 10 ms
// (100*1000/9600, truncated), so the send from 1000 ends at 1010. A byte at 1004 then sleeps 6 ms,
// and that sleep is reported.
TEST_F(ThrottleTest, BandwidthDelaysTheNextSendByTheTimeThePreviousBooked) {
  OpenCom1();
  port.SetBandwidth(9600);
  EXPECT_EQ(port.ReceiveBandwidth, 9600);
  comm.SetNow(1000);
  port.WriteText(std::string(100, 'a'));
  EXPECT_EQ(port.NextSendTick, 1010u);
  EXPECT_TRUE(comm.CallsNamed("Sleep").empty());
  comm.SetNow(1004);
  port.WriteByte('b');
  EXPECT_EQ(comm.CallsNamed("Sleep"), std::vector<std::string>{"Sleep(6)"});
  EXPECT_EQ(comm.Now(), 1010u);
  EXPECT_EQ(reports, (std::vector<std::string>{"5:100", "6:6", "5:1"}));
}

// 50 bytes at 1000 per second book the receive side until 50, leaving the send booking untouched.
// A read at 10 therefore sleeps 40.
TEST_F(ThrottleTest, ReadsAreThrottledWithTheirOwnBooking) {
  OpenCom1();
  port.SetBandwidth(1000);
  comm.Arrive(0, std::string(50, 'r'));
  port.ReadPacket(0);
  EXPECT_EQ(port.NextReceiveTick, 50u);
  EXPECT_EQ(port.NextSendTick, 0u);
  comm.Arrive(10, "s");
  comm.SetNow(10);
  port.ReadPacket(0);
  EXPECT_EQ(comm.CallsNamed("Sleep").back(), "Sleep(40)");
}

TEST_F(ThrottleTest, NoBandwidthNeverDelaysNorBooks) {
  OpenCom1();
  port.WriteText(std::string(1000, 'a'));
  port.WriteText(std::string(1000, 'a'));
  EXPECT_EQ(port.NextSendTick, 0u);
  EXPECT_TRUE(comm.CallsNamed("Sleep").empty());
}

TEST_F(ThrottleTest, NoSleepExceedsTheBookingAcrossTheTickWrap) {
  OpenCom1();
  port.SetBandwidth(1000);
  const std::uint64_t wrap = std::uint64_t{1} << 32;
  // A booking that ends after the wrap is still waited for.
  comm.SetNow(wrap - 5);
  port.WriteText(std::string(100, 'a'));
  // The send starts 5 ms before the wrap and 100 bytes take 100 ms, so the booking ends at tick
  // 95. At tick 20 the byte sleeps the remaining 75.
  EXPECT_EQ(port.NextSendTick, 95u);
  comm.SetNow(wrap + 20);
  port.WriteByte('b');
  EXPECT_EQ(comm.CallsNamed("Sleep").back(), "Sleep(75)");

  // A booking that ended just before the wrap, read after it, asks for no wait.
  comm.SetNow(2 * wrap - 5);
  port.WriteText(std::string(3, 'c'));
  // Three bytes from 2^32 - 5 book until tick 0xFFFFFFFE. At tick 10 that booking is 12 ms in the
  // past, so there is no sleep.
  EXPECT_EQ(port.NextSendTick, 0xFFFFFFFEu);
  comm.ClearCalls();
  comm.SetNow(2 * wrap + 10);
  port.WriteByte('d');
  EXPECT_TRUE(comm.CallsNamed("Sleep").empty());
  EXPECT_EQ(comm.Now(), 2 * wrap + 10);
}

using RtsToggleTest = SerialTest;

// On the NT family, enabling the toggle writes toggle mode into the DCB's RTS control bits and
// leaves RtsToggle false. Disabling clears those bits again.
TEST_F(RtsToggleTest, NtFamilyLeavesTogglingToTheDriver) {
  OpenCom1();
  comm.ClearCalls();
  port.SetRtsToggle(true);
  EXPECT_EQ((comm.DeviceDcb().Flags & kDcbRtsControlMask), kDcbRtsControlToggle);
  EXPECT_FALSE(port.RtsToggle);
  port.SetRtsToggle(false);
  EXPECT_EQ((comm.DeviceDcb().Flags & kDcbRtsControlMask), 0u);
}

// Each write flushes and raises RTS, writes, and flushes again. It then reads the line status
// until the transmitter is empty and lowers RTS. Timer and family queries are filtered out of the
// log.
TEST_F(RtsToggleTest, OlderFamilyRaisesRtsAroundEachWrite) {
  comm.SetNtFamily(false);
  OpenCom1();
  port.SetRtsToggle(true);
  EXPECT_TRUE(port.RtsToggle);
  EXPECT_FALSE(comm.Rts());
  comm.ClearCalls();
  reports.clear();
  port.WriteByte('t');
  const std::vector<std::string> expected = {
      "FlushFileBuffers(port)", "EscapeCommFunction(port,3)", "WriteFile(port,1)",
      "ClearCommError(port)",   "FlushFileBuffers(port)",     "ClearCommError(port)",
      kReadCom1LineStatus,      "EscapeCommFunction(port,4)",
  };
  EXPECT_EQ(comm.CallsWithout({"GetLastError", "QueryPerformanceFrequency",
                               "QueryPerformanceCounter", "IsNtFamily"}),
            expected);
  EXPECT_FALSE(comm.Rts());
  EXPECT_EQ(reports, (std::vector<std::string>{"3:", "5:1"}));
}

// The line status never shows the transmitter empty, so polling reads the register more than once,
// gives up after more than 255 ms, and WaitWritable still returns true.
TEST_F(RtsToggleTest, TransmitterTestGivesUpAfter255Milliseconds) {
  comm.SetNtFamily(false);
  comm.SetLineStatus(static_cast<std::uint8_t>(~kTransmitterEmpty));
  OpenCom1();
  const std::uint64_t start = comm.Now();
  EXPECT_TRUE(port.WaitWritable(100));
  EXPECT_GT(comm.Now() - start, kTransmitterWaitMs);
  EXPECT_GT(comm.CallsNamed("ReadPortByte").size(), 1u);
  EXPECT_EQ(reports, std::vector<std::string>{"3:"});
}

}  // namespace
}  // namespace comterm::testing
