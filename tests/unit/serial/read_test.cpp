/*
 * Drives TBlockSerial's reads against the fixture's FakeComm. Bytes are scheduled with Arrive at
 * fake millisecond times, every driver call is logged as text, and comm.Now() shows how much fake
 * time a read spent. Each test opens COM1, reads through one of the Read or Wait methods, and then
 * checks the returned data, LastErrorCode, what stays in LineBuffer, the call log and the
 * collected status reports.
 */
#include <gtest/gtest.h>

#include "serial_fixture.h"

namespace comterm::testing {
namespace {

using ReadTest = SerialTest;

// With nothing queued, the read creates an event, arms the comm mask and starts an overlapped
// WaitCommEvent. It waits on the event for the whole 100 ms. On time-out it clears the mask to end
// the pending wait and collects its result before closing the event.
TEST_F(ReadTest, IdleReadByteWaitsOnTheEventAndTimesOut) {
  OpenCom1();
  EXPECT_EQ(port.ReadByte(100), 0);
  const std::vector<std::string> expected = {
      "Sleep(0)",
      "ClearCommError(port)",
      "ClearCommError(port)",
      "CreateEventA(1,0)",
      "SetCommMask(port,1)",
      "ClearCommError(port)",
      "WaitCommEvent(port)",
      "WaitForSingleObject(event,100)",
      "SetCommMask(port,0)",
      "GetOverlappedResult(port,1)",
      "SetCommMask(port,0)",
      "CloseHandle(event)",
  };
  EXPECT_EQ(DriverCalls(), expected);
  EXPECT_EQ(port.LastErrorCode, errTimeout);
  EXPECT_EQ(port.LastErrorText, "Timeout during operation");
  EXPECT_EQ(comm.Now(), 100u);
  // A read that gets nothing makes no status report.
  EXPECT_TRUE(reports.empty());
}

// The wait ends when the byte arrives at 40, not at the 100 ms limit.
TEST_F(ReadTest, ByteArrivingDuringTheWaitEndsItAtOnce) {
  OpenCom1();
  comm.Arrive(40, "A");
  EXPECT_EQ(port.ReadByte(100), 'A');
  EXPECT_EQ(port.LastErrorCode, 0);
  EXPECT_EQ(comm.Now(), 40u);
  EXPECT_EQ(reports, (std::vector<std::string>{"2:", "4:1"}));
}

// One ReadFile takes all five queued bytes into LineBuffer. The next four ReadByte calls are
// served from that buffer with no driver call and no time spent.
TEST_F(ReadTest, QueuedBurstCostsOneDriverReadThenNoCalls) {
  OpenCom1();
  comm.Arrive(0, "HELLO");
  EXPECT_EQ(port.ReadByte(100), 'H');
  EXPECT_EQ(DriverCalls(), (std::vector<std::string>{"Sleep(0)", "ClearCommError(port)",
                                                     "ReadFile(port,5)", "ClearCommError(port)"}));
  comm.ClearCalls();
  std::string rest;
  for (int i = 0; i < 4; ++i) rest += static_cast<char>(port.ReadByte(100));
  EXPECT_EQ(rest, "ELLO");
  EXPECT_EQ(port.LastErrorCode, 0);
  EXPECT_TRUE(comm.Calls().empty());
  EXPECT_EQ(comm.Now(), 0u);
}

// A received zero byte returns 0 just as a time-out does. Only LastErrorCode tells them apart: 0
// for the byte, errTimeout for the time-out.
TEST_F(ReadTest, ReceivedZeroByteIsTellableFromATimeout) {
  OpenCom1();
  comm.Arrive(0, std::string(1, '\0'));
  EXPECT_EQ(port.ReadByte(100), 0);
  EXPECT_EQ(port.LastErrorCode, 0);
  EXPECT_EQ(port.ReadByte(100), 0);
  EXPECT_EQ(port.LastErrorCode, errTimeout);
}

// The line errors are reported by the ClearCommError after ReadFile. With both frame and overrun
// set, the code becomes errOverrun while the text stays "OK". The packet is kept, so the next two
// reads return A and B with no driver calls.
TEST_F(ReadTest, PacketWithALineErrorIsKeptForTheNextRead) {
  OpenCom1();
  comm.Arrive(0, "AB");
  comm.SetReadLineErrors(kCeFrame | kCeOverrun);
  EXPECT_EQ(port.ReadByte(100), 0);
  EXPECT_EQ(port.LastErrorCode, errOverrun);
  EXPECT_EQ(port.LastErrorText, "OK");
  EXPECT_EQ(port.LineBuffer, "AB");
  comm.ClearCalls();
  EXPECT_EQ(port.ReadByte(100), 'A');
  EXPECT_EQ(port.LastErrorCode, 0);
  EXPECT_EQ(port.ReadByte(100), 'B');
  EXPECT_TRUE(comm.Calls().empty());
}

// Errors given to Arrive are seen only by the queue check made before the read, and they leave
// LastErrorCode at 0.
TEST_F(ReadTest, LineErrorsSeenOnlyByTheQueueCountAreNotRecorded) {
  OpenCom1();
  comm.Arrive(0, "C", kCeRxParity);
  EXPECT_EQ(port.ReadByte(100), 'C');
  EXPECT_EQ(port.LastErrorCode, 0);
}

// A zero time-out returns what is already queued ("xy"). The next poll does not wait for the z due
// at 50; it returns "" with errTimeout and spends no fake time.
TEST_F(ReadTest, ReadPacketWithZeroTimeoutPolls) {
  OpenCom1();
  comm.Arrive(0, "xy");
  comm.Arrive(50, "z");
  EXPECT_EQ(port.ReadPacket(0), "xy");
  EXPECT_EQ(port.ReadPacket(0), "");
  EXPECT_EQ(port.LastErrorCode, errTimeout);
  EXPECT_EQ(comm.Now(), 0u);
}

// The bytes arrive at 80, 160, 240 and 320. When each packet restarts the 100 ms time-out, all
// four arrive by 320. When the 100 ms covers the whole read, only the byte at 80 is in before the
// read stops at 100.
TEST_F(ReadTest, ReadExactSpendsItsTimeoutPerPacketOrInAll) {
  for (bool inter_packet : {true, false}) {
    FakeComm comm;
    comm.AddDevice(kCom1Path);
    TBlockSerial port(comm);
    port.OpenPort("COM1");
    port.InterPacketTimeout = inter_packet;
    for (int i = 1; i <= 4; ++i) comm.Arrive(80u * i, std::string(1, static_cast<char>('0' + i)));
    char buffer[4] = {};
    const int n = port.ReadExact(buffer, 4, 100);
    if (inter_packet) {
      EXPECT_EQ(n, 4);
      EXPECT_EQ(std::string(buffer, 4), "1234");
      EXPECT_EQ(port.LastErrorCode, 0);
      EXPECT_EQ(comm.Now(), 320u);
    } else {
      EXPECT_EQ(n, 1);
      EXPECT_EQ(buffer[0], '1');
      EXPECT_EQ(port.LastErrorCode, errTimeout);
      EXPECT_EQ(comm.Now(), 100u);
    }
  }
}

// Only four of the six bytes in the packet are copied out, and the surplus EF stays at the front
// of LineBuffer.
TEST_F(ReadTest, ReadExactLeavesTheSurplusFirstForTheNextRead) {
  OpenCom1();
  comm.Arrive(0, "ABCDEF");
  char buffer[4] = {};
  EXPECT_EQ(port.ReadExact(buffer, 4, 100), 4);
  EXPECT_EQ(std::string(buffer, 4), "ABCD");
  EXPECT_EQ(port.LineBuffer, "EF");
  EXPECT_EQ(port.ReadExactText(2, 100), "EF");
}

// With only two of the four bytes available, ReadExactText returns nothing rather than the partial
// "AB".
TEST_F(ReadTest, ReadExactTextThatTimesOutReturnsNothing) {
  OpenCom1();
  comm.Arrive(0, "AB");
  EXPECT_EQ(port.ReadExactText(4, 100), "");
  EXPECT_EQ(port.LastErrorCode, errTimeout);
}

// A negative length for ReadExact leaves the buffer untouched. For ReadBuffer, a length of -5
// still reaches the driver, but as a read of 0 bytes into the 1-byte buffer.
TEST_F(ReadTest, NegativeLengthsReadNothingAndNeverOverrunTheBuffer) {
  OpenCom1();
  comm.Arrive(0, "ABC");
  char buffer[1] = {};
  EXPECT_EQ(port.ReadExact(buffer, -1, 100), 0);
  EXPECT_EQ(port.LineBuffer, "ABC");
  port.LineBuffer.clear();
  comm.Arrive(0, "DEF");
  EXPECT_EQ(port.ReadBuffer(buffer, -5), 0);
  EXPECT_EQ(comm.CallsNamed("ReadFile").back(), "ReadFile(port,0)");
}

// Only "abc" is there at 0 and the rest is due at 5000, so the driver read is held past the 1000
// ms deadlock limit. It is aborted with PurgeComm using the receive-abort flag. The three bytes
// already taken are not lost: the next ReadBuffer returns them in front of the seven that arrive
// at 1500.
TEST_F(ReadTest, DriverReadHeldPastTheDeadlockTimeoutIsAborted) {
  OpenCom1();
  port.DeadlockTimeout = 1000;
  comm.Arrive(0, "abc");
  comm.Arrive(5000, "defghijk");
  char buffer[10] = {};
  EXPECT_EQ(port.ReadBuffer(buffer, 10), 0);
  EXPECT_EQ(port.LastErrorCode, errTimeout);
  EXPECT_EQ(comm.Now(), 1000u);
  EXPECT_EQ(comm.CallsNamed("PurgeComm").back(), "PurgeComm(port,0x2)");

  comm.Arrive(1500, "defghij");
  EXPECT_EQ(port.ReadBuffer(buffer, 10), 10);
  EXPECT_EQ(std::string(buffer, 10), "abcdefghij");
  EXPECT_EQ(port.LastErrorCode, 0);
  EXPECT_EQ(comm.Now(), 1500u);
}

// The queue check finds the byte, so WaitEvent returns true without starting WaitCommEvent, yet
// still clears the mask and closes its event.
TEST_F(ReadTest, WaitEventSeesBytesAlreadyQueuedWithoutWaiting) {
  OpenCom1();
  comm.Arrive(0, "z");
  EXPECT_TRUE(port.WaitEvent(kEvRxChar, 100));
  EXPECT_TRUE(comm.CallsNamed("WaitCommEvent").empty());
  EXPECT_EQ(comm.CallsNamed("SetCommMask").back(), "SetCommMask(port,0)");
  EXPECT_EQ(comm.CallsNamed("CloseHandle"), std::vector<std::string>{"CloseHandle(event)"});
}

// With an input handle set, the read waits on the comm event and the input together. Input ready
// at 30 ends the read there with errTimeout, exactly like a time-out. Later, data at 60 comes
// before input at 1000, so the byte is returned.
TEST_F(ReadTest, InputWaitHandleEndsTheWaitLikeATimeout) {
  OpenCom1();
  port.SetInputWaitHandle(FakeComm::kInput);
  comm.SetInputReadyAt(30);
  EXPECT_EQ(port.ReadByte(100), 0);
  EXPECT_EQ(port.LastErrorCode, errTimeout);
  EXPECT_EQ(comm.Now(), 30u);
  EXPECT_EQ(comm.CallsNamed("WaitForMultipleObjects"),
            std::vector<std::string>{"WaitForMultipleObjects(event+input,100)"});
  EXPECT_TRUE(comm.CallsNamed("WaitForSingleObject").empty());

  comm.Arrive(60, "k");
  comm.SetInputReadyAt(1000);
  EXPECT_EQ(port.ReadByte(100), 'k');
}

// Wine fails the comm wait at once on a port without modem lines: each wait then pauses
// instead of returning at once, and a key still ends the pause.
TEST_F(ReadTest, ACommWaitTheDriverFailsPausesInsteadOfSpinning) {
  OpenCom1();
  // When every WaitCommEvent fails, the read gets one 10 ms Sleep and then returns 0, with fake
  // time at 10.
  comm.Fail("WaitCommEvent", 87);
  EXPECT_EQ(port.ReadByte(100), 0);
  EXPECT_EQ(comm.CallsNamed("Sleep").back(), "Sleep(10)");
  EXPECT_EQ(comm.Now(), 10u);

  // With an input handle set, the pause becomes a 10 ms wait on that handle. Input ready at 13
  // ends the pause started at 10 after only 3 ms.
  port.SetInputWaitHandle(FakeComm::kInput);
  comm.SetInputReadyAt(13);
  EXPECT_EQ(port.ReadByte(100), 0);
  EXPECT_EQ(comm.CallsNamed("WaitForSingleObject").back(), "WaitForSingleObject(input,10)");
  EXPECT_EQ(comm.Now(), 13u);
}

// BytesAvailable counts LineBuffer while it holds data, and the driver queue otherwise. The queued
// "abc" counts 3. After one ReadByte, 2 bytes remain buffered while the queue holds the 4 new
// ones, which BytesWaiting reports.
TEST_F(ReadTest, AvailableCountsTheBufferOrElseTheQueue) {
  OpenCom1();
  comm.Arrive(0, "abc");
  EXPECT_EQ(port.BytesAvailable(), 3);
  port.ReadByte(0);
  comm.Arrive(0, "defg");
  EXPECT_EQ(port.BytesAvailable(), 2);
  EXPECT_EQ(port.BytesWaiting(), 4);
  EXPECT_TRUE(port.WaitAvailable(0));
}

// Each read on a port never opened returns its empty value, sets errNotConnected, keeps LineBuffer
// and makes no driver call. The unary + turns each captureless lambda into a function pointer, so
// the list has a single element type.
TEST_F(ReadTest, ClosedPortGivesEveryReadItsEmptyResultAtOnce) {
  char buffer[4] = {};
  const auto checks = {
      +[](TBlockSerial& p, char*) { return std::to_string(p.ReadByte(100)); },
      +[](TBlockSerial& p, char*) { return p.ReadPacket(100); },
      +[](TBlockSerial& p, char* b) { return std::to_string(p.ReadBuffer(b, 4)); },
      +[](TBlockSerial& p, char* b) { return std::to_string(p.ReadExact(b, 4, 100)); },
      +[](TBlockSerial& p, char*) { return p.ReadExactText(4, 100); },
      +[](TBlockSerial& p, char*) { return p.ReadLine(100); },
  };
  const std::vector<std::string> empty = {"0", "", "0", "0", "", ""};
  std::size_t i = 0;
  for (auto check : checks) {
    port.LineBuffer = "kept";
    EXPECT_EQ(check(port, buffer), empty[i++]);
    EXPECT_EQ(port.LastErrorCode, errNotConnected);
    EXPECT_EQ(port.LineBuffer, "kept");
  }
  EXPECT_TRUE(comm.Calls().empty());
  EXPECT_EQ(comm.Now(), 0u);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace comterm::testing
