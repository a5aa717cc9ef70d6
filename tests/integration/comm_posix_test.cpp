// The POSIX serial driver over real pseudo-terminal pairs.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "driver/comm_api.h"
#include "driver/posix/line_speed_posix.h"
#include "harness/pty_pair.h"

namespace comterm {
namespace {

using std::chrono::milliseconds;
using testing::PtyPair;

// The flags for every open in this file. Overlapped mode lets ReadFile and WriteFile return
// pending when they cannot finish at once.
constexpr std::uint32_t kOpenFlags = kFileAttributeNormal | kFileFlagOverlapped;

std::int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - since).count();
}

std::string AllByteValues() {
  std::string bytes(256, '\0');
  // All 256 values in order, including 0x11 and 0x13, which LineDcb sets as the XON and XOFF
  // characters. They must pass unchanged when flow control is off.
  for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
  return bytes;
}

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // The i / 251 term breaks the period of the plain i * 7 cycle. For example, byte 251 is (1757 +
  // 1) & 0xFF = 222 rather than 221.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

Dcb LineDcb(std::uint32_t baud, std::uint8_t byte_size, std::uint8_t stop_bits,
            std::uint32_t flow_flags) {
  // Sets only the fields these tests use: binary mode, DTR enabled, the given flow flags, size,
  // stop bits and the XON/XOFF characters, which the tests expect as VSTART and VSTOP.
  Dcb dcb;
  dcb.DCBlength = sizeof(Dcb);
  dcb.BaudRate = baud;
  dcb.Flags = kDcbBinary | kDcbDtrControlEnable | flow_flags;
  // RTS control is a multi-bit field under kDcbRtsControlMask. Enable is added only when
  // flow_flags picks no mode, so it is never mixed into kDcbRtsControlHandshake.
  if ((flow_flags & kDcbRtsControlMask) == 0) dcb.Flags |= kDcbRtsControlEnable;
  dcb.ByteSize = byte_size;
  dcb.StopBits = stop_bits;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

class CommPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = comm_->CreateFileA(pty_.slave_path(), kGenericRead | kGenericWrite, 0, kOpenExisting,
                               kOpenFlags);
    ASSERT_NE(port_, kInvalidHandle) << comm_->FormatMessageA(comm_->GetLastError());
  }
  void TearDown() override {
    if (port_ != kInvalidHandle) comm_->CloseHandle(port_);
  }

  termios DeviceMode() {
    termios mode{};
    // Reads the mode through the pseudo-terminal's own descriptor, not through the driver, so the
    // tests see what really reached the device. The mode stays all zero if tcgetattr fails.
    tcgetattr(pty_.slave(), &mode);
    return mode;
  }

  // Reads `size` bytes through pending reads driven by waits, as the port class does.
  std::string ReadAll(std::size_t size) {
    std::string received;
    while (received.size() < size) {
      // Each pass asks only for the bytes still missing. For example, after 100 of 256 bytes the
      // next read asks for 156.
      std::string chunk(size - received.size(), '\0');
      Overlapped record;
      std::uint32_t count = 0;
      if (!comm_->ReadFile(port_, chunk.data(), static_cast<std::uint32_t>(chunk.size()), &count,
                           &record)) {
        EXPECT_EQ(comm_->GetLastError(), kErrorIoPending);
        // Waiting on the port handle waits for the pending read. If 5 s pass, the abort ends the
        // read so GetOverlappedResult can return what it already holds.
        if (comm_->WaitForSingleObject(port_, 5000) != kWaitObject0) {
          comm_->PurgeComm(port_, kPurgeRxAbort);
        }
        comm_->GetOverlappedResult(port_, &record, &count, false);
        // A read that ends with nothing stops the loop. The result is then short and the
        // comparison fails instead of looping forever.
        if (count == 0) break;
      }
      received.append(chunk, 0, count);
    }
    return received;
  }

  std::uint32_t WriteAll(const std::string& bytes) {
    Overlapped record;
    std::uint32_t count = 0;
    // An immediate completion returns its count. Otherwise the write is pending, and the port
    // handle is waited on for up to 10 s before the completed count is taken.
    if (comm_->WriteFile(port_, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &count,
                         &record)) {
      return count;
    }
    EXPECT_EQ(comm_->GetLastError(), kErrorIoPending);
    EXPECT_EQ(comm_->WaitForSingleObject(port_, 10000), kWaitObject0);
    EXPECT_TRUE(comm_->GetOverlappedResult(port_, &record, &count, false));
    return count;
  }

  PtyPair pty_;
  std::unique_ptr<CommApi> comm_ = CreatePlatformComm();
  CommHandle port_ = kInvalidHandle;
};

// cflag_set and iflag_set are bits that must be set on the device. A 0 checks nothing, since any
// mode masked with 0 equals 0.
struct LineCase {
  const char* name;
  Dcb dcb;
  tcflag_t cflag_set;
  tcflag_t iflag_set;
};

TEST_F(CommPosixTest, AppliesLineSettingsTheDeviceHolds) {
  const LineCase cases[] = {
      {"9600 8N1", LineDcb(9600, 8, 0, 0), CS8, 0},
      {"115200 two stop bits", LineDcb(115200, 8, 2, 0), CS8 | CSTOPB, 0},
      {"RTS/CTS", LineDcb(57600, 8, 0, kDcbOutxCtsFlow | kDcbRtsControlHandshake), CRTSCTS, 0},
      {"XON/XOFF", LineDcb(38400, 8, 0, kDcbOutX | kDcbInX), 0, IXON | IXOFF},
      {"a rate between the standard ones", LineDcb(250000, 8, 0, 0), CS8, 0},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases run in turn on one open port, so each one must fully replace the previous case's
    // flow and stop-bit settings.
    ASSERT_TRUE(comm_->SetCommState(port_, c.dcb)) << comm_->GetLastError();
    const termios mode = DeviceMode();
    EXPECT_EQ(mode.c_cflag & c.cflag_set, c.cflag_set);
    EXPECT_EQ(mode.c_iflag & c.iflag_set, c.iflag_set);
    EXPECT_EQ(mode.c_cc[VSTART], 0x11);
    EXPECT_EQ(mode.c_cc[VSTOP], 0x13);
    // Raw mode: canonical input, echo and signal characters must all be off, or data bytes would
    // be changed or taken as commands.
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw mode";
    std::uint32_t baud = 0;
    ASSERT_TRUE(GetLineSpeed(pty_.slave(), &baud));
    // The device speed is read back directly. This includes 250000 from the last case, which is
    // not a standard rate.
    EXPECT_EQ(baud, c.dcb.BaudRate);
    Dcb back;
    ASSERT_TRUE(comm_->GetCommState(port_, &back));
    EXPECT_EQ(back.BaudRate, c.dcb.BaudRate);
    // Reading back gives 0 for a StopBits of 0 and 2 otherwise, since termios offers only CSTOPB
    // for more than one stop bit.
    EXPECT_EQ(back.StopBits, c.dcb.StopBits == 0 ? 0 : 2);
    EXPECT_EQ(back.Flags & (kDcbOutX | kDcbInX | kDcbOutxCtsFlow),
              c.dcb.Flags & (kDcbOutX | kDcbInX | kDcbOutxCtsFlow));
  }
}

TEST_F(CommPosixTest, RefusesSettingsTheDeviceDoesNotHoldAndKeepsThePrevious) {
  // The starting state differs from the defaults in speed, stop bits and flow control, so a partly
  // applied refusal would show in the comparisons below.
  ASSERT_TRUE(comm_->SetCommState(port_, LineDcb(19200, 8, 2, kDcbOutX | kDcbInX)));
  const termios before = DeviceMode();
  Dcb seven_even = LineDcb(9600, 7, 0, 0);
  seven_even.Parity = 2;
  seven_even.Flags |= kDcbParity;
  // 9 data bits has no CSIZE value, so it must be refused.
  Dcb nine_bits = LineDcb(9600, 9, 0, 0);
  // CSTOPB gives two stop bits with 8 data bits, never one and a half.
  Dcb one_and_a_half = LineDcb(9600, 8, 1, 0);
  for (const Dcb& refused : {seven_even, nine_bits, one_and_a_half}) {
    // Clearing the error first shows that the EINVAL comes from this very call.
    comm_->SetLastError(0);
    EXPECT_FALSE(comm_->SetCommState(port_, refused));
    EXPECT_EQ(comm_->GetLastError(), static_cast<std::uint32_t>(EINVAL));
    const termios after = DeviceMode();
    // Flags and speed must be unchanged after each refusal, so nothing from a refused setting is
    // applied.
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    std::uint32_t baud = 0;
    ASSERT_TRUE(GetLineSpeed(pty_.slave(), &baud));
    EXPECT_EQ(baud, 19200u);
  }
}

TEST_F(CommPosixTest, OpenFailuresGiveClearErrorCodes) {
  struct OpenCase {
    std::string path;
    int error;
    const char* text;
  };
  const OpenCase cases[] = {
      {"/dev/pts/no-such-device", ENOENT, "No such file or directory"},
      {pty_.slave_path(), EBUSY, "Device or resource busy"},
      {"", ENOENT, "No such file or directory"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(
        comm_->CreateFileA(c.path, kGenericRead | kGenericWrite, 0, kOpenExisting, kOpenFlags),
        kInvalidHandle);
    EXPECT_EQ(comm_->GetLastError(), static_cast<std::uint32_t>(c.error));
    // The message text is compared as well as the code, so callers can show it to a user
    // unchanged.
    EXPECT_EQ(comm_->FormatMessageA(comm_->GetLastError()), c.text);
  }
}

TEST_F(CommPosixTest, ClosingReleasesTheDeviceForTheNextOpen) {
  // Closing must release the hold, or the reopen below would fail as busy.
  ASSERT_TRUE(comm_->CloseHandle(port_));
  port_ = comm_->CreateFileA(pty_.slave_path(), kGenericRead | kGenericWrite, 0, kOpenExisting,
                             kOpenFlags);
  EXPECT_NE(port_, kInvalidHandle) << comm_->GetLastError();
  EXPECT_EQ(comm_->CreateFileA(pty_.slave_path(), kGenericRead | kGenericWrite, 0, kOpenExisting,
                               kOpenFlags),
            kInvalidHandle)
      << "the reopened device is held again";
}

TEST_F(CommPosixTest, CarriesEveryByteValueBothWays) {
  const std::string bytes = AllByteValues();
  // First the driver writes and the far end reads, then the far end writes and the driver reads
  // through pending reads.
  EXPECT_EQ(WriteAll(bytes), 256u);
  EXPECT_EQ(pty_.Read(256, milliseconds(5000)), bytes);
  pty_.Write(bytes);
  EXPECT_EQ(ReadAll(256), bytes);
}

TEST_F(CommPosixTest, BurstOf64KiBArrivesIntactAndInOrderBothWays) {
  const std::string burst = Pattern(64 * 1024);
  std::string peer_received;
  // The reader starts before the write, so a 64 KiB write can drain through the pseudo-terminal
  // instead of filling it and stalling.
  std::thread reader([&] { peer_received = pty_.Read(burst.size(), milliseconds(10000)); });
  EXPECT_EQ(WriteAll(burst), burst.size());
  reader.join();
  EXPECT_EQ(peer_received, burst);

  std::thread writer([&] { pty_.Write(burst); });
  const std::string received = ReadAll(burst.size());
  writer.join();
  EXPECT_EQ(received, burst);
}

TEST_F(CommPosixTest, PendingReadIsCompletedByALaterWait) {
  pty_.Write("abc");
  ASSERT_EQ(pty_.Read(0, milliseconds(0)), "");
  char buffer[6] = {};
  Overlapped record;
  std::uint32_t count = 99;
  // Let the three bytes reach the input queue first.
  ComStat stat;
  // Polls every 5 ms, up to 100 times, until the three bytes are counted in the input queue.
  for (int i = 0; i < 100 && stat.cbInQue < 3; ++i) {
    comm_->ClearCommError(port_, nullptr, &stat);
    comm_->Sleep(5);
  }
  // A read of 6 with only 3 queued goes pending rather than returning the 3. The zero-timeout wait
  // below confirms it is still incomplete.
  ASSERT_FALSE(comm_->ReadFile(port_, buffer, 6, &count, &record));
  EXPECT_EQ(comm_->GetLastError(), kErrorIoPending);
  EXPECT_EQ(comm_->WaitForSingleObject(port_, 0), kWaitTimeout);
  pty_.Write("def");
  EXPECT_EQ(comm_->WaitForSingleObject(port_, 5000), kWaitObject0);
  ASSERT_TRUE(comm_->GetOverlappedResult(port_, &record, &count, false));
  // The later "def" completes the same read, so the buffer holds all six bytes in order.
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
}

TEST_F(CommPosixTest, PurgeAbortEndsAPendingReadWithWhatItHas) {
  pty_.Write("xy");
  char buffer[8] = {};
  Overlapped record;
  std::uint32_t count = 0;
  comm_->Sleep(50);
  ASSERT_FALSE(comm_->ReadFile(port_, buffer, 8, &count, &record));
  // The 50 ms wait timing out shows the read of 8 is still pending, holding only the two queued
  // bytes.
  EXPECT_EQ(comm_->WaitForSingleObject(port_, 50), kWaitTimeout);
  ASSERT_TRUE(comm_->PurgeComm(port_, kPurgeRxAbort));
  // The abort fails the read with ECANCELED, yet count and buffer still carry the two bytes
  // already taken.
  EXPECT_FALSE(comm_->GetOverlappedResult(port_, &record, &count, false));
  EXPECT_EQ(comm_->GetLastError(), static_cast<std::uint32_t>(ECANCELED));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::string(buffer, 2), "xy");
}

class CommEventTest : public CommPosixTest {
 protected:
  // Arms EV_RXCHAR and waits on the event as the port class does; returns the wait result.
  std::uint32_t WaitForInput(std::uint32_t timeout_ms, std::uint32_t* events) {
    const CommHandle event = comm_->CreateEventA(true, false);
    Overlapped record;
    record.hEvent = event;
    comm_->SetCommMask(port_, kEvRxChar);
    std::uint32_t result = kWaitObject0;
    if (!comm_->WaitCommEvent(port_, events, &record)) {
      EXPECT_EQ(comm_->GetLastError(), kErrorIoPending);
      result = comm_->WaitForSingleObject(event, timeout_ms);
      // Clearing the mask ends a pending wait. On a timeout this is what lets the blocking
      // GetOverlappedResult below return, with events left at 0.
      comm_->SetCommMask(port_, 0);
      std::uint32_t count = 0;
      EXPECT_TRUE(comm_->GetOverlappedResult(port_, &record, &count, true));
    }
    // Cleared again for the immediate-completion path, which skips the branch above, so no armed
    // mask carries into the next call.
    comm_->SetCommMask(port_, 0);
    comm_->CloseHandle(event);
    return result;
  }
};

TEST_F(CommEventTest, WaitEndsAsSoonAsAByteArrives) {
  std::thread peer([&] {
    std::this_thread::sleep_for(milliseconds(50));
    pty_.Write("!");
  });
  const auto start = std::chrono::steady_clock::now();
  std::uint32_t events = 0;
  EXPECT_EQ(WaitForInput(10000, &events), kWaitObject0);
  EXPECT_LT(ElapsedMs(start), 5000);
  peer.join();
  // Only the armed event may be reported.
  EXPECT_EQ(events, kEvRxChar);
}

TEST_F(CommEventTest, WaitRunsOutItsTimeoutWhenNothingArrives) {
  const auto start = std::chrono::steady_clock::now();
  std::uint32_t events = 99;
  EXPECT_EQ(WaitForInput(100, &events), kWaitTimeout);
  EXPECT_GE(ElapsedMs(start), 90);
  EXPECT_EQ(events, 0u) << "clearing the mask ends the wait with no event";
}

TEST_F(CommEventTest, BytesAlreadyQueuedCompleteTheWaitAtOnce) {
  pty_.Write("q");
  comm_->Sleep(50);
  std::uint32_t events = 0;
  const CommHandle event = comm_->CreateEventA(true, false);
  Overlapped record;
  record.hEvent = event;
  comm_->SetCommMask(port_, kEvRxChar | kEvTxEmpty);
  // With a byte queued and nothing waiting to be sent, the wait completes at once and reports both
  // armed events.
  EXPECT_TRUE(comm_->WaitCommEvent(port_, &events, &record));
  EXPECT_EQ(events, kEvRxChar | kEvTxEmpty);
  comm_->CloseHandle(event);
}

TEST_F(CommPosixTest, WaitOnAPlainDescriptorEndsWhenItIsReadable) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const CommHandle event = comm_->CreateEventA(true, false);
  // A plain pipe descriptor can be mixed with event handles. The result kWaitObject0 + 1 names the
  // second handle.
  const CommHandle handles[] = {event, static_cast<CommHandle>(pipe_fds[0])};
  EXPECT_EQ(comm_->WaitForMultipleObjects(2, handles, 20), kWaitTimeout);
  ASSERT_EQ(write(pipe_fds[1], "k", 1), 1);
  EXPECT_EQ(comm_->WaitForMultipleObjects(2, handles, 5000), kWaitObject0 + 1);
  comm_->CloseHandle(event);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(CommPosixTest, QueueCountsDrainAndLineCallsOfAPseudoTerminal) {
  pty_.Write("12345");
  comm_->Sleep(50);
  std::uint32_t errors = 99;
  ComStat stat;
  // errors starts at 99 so the check shows the call overwrote it with 0.
  ASSERT_TRUE(comm_->ClearCommError(port_, &errors, &stat));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(stat.cbInQue, 5u);
  // Purging both directions with abort and clear drops the five queued bytes, as the next count
  // shows.
  ASSERT_TRUE(
      comm_->PurgeComm(port_, kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear));
  ASSERT_TRUE(comm_->ClearCommError(port_, &errors, &stat));
  EXPECT_EQ(stat.cbInQue, 0u);

  EXPECT_EQ(WriteAll("drained"), 7u);
  // Flushing after the write must leave the bytes readable at the far end.
  EXPECT_TRUE(comm_->FlushFileBuffers(port_));
  EXPECT_EQ(pty_.Read(7, milliseconds(5000)), "drained");

  // A pseudo-terminal has no modem lines: the calls report that they failed.
  std::uint32_t status = 0;
  comm_->SetLastError(0);
  EXPECT_FALSE(comm_->GetCommModemStatus(port_, &status));
  EXPECT_NE(comm_->GetLastError(), 0u);
  std::uint16_t address = 99;
  // The base-address request fails with EINVAL and sets the address to 0 rather than leaving the
  // caller's 99.
  EXPECT_FALSE(comm_->EscapeCommFunction(port_, kGetBaseAddress, &address));
  EXPECT_EQ(comm_->GetLastError(), static_cast<std::uint32_t>(EINVAL));
  EXPECT_EQ(address, 0);
  EXPECT_TRUE(comm_->IsNtFamily());
}

TEST(CommPosixHandles, CallsOnAHandleThatIsNoPortFailWithEbadf) {
  std::unique_ptr<CommApi> comm = CreatePlatformComm();
  Dcb dcb;
  // kInvalidHandle and the value 0 both fail with EBADF, because neither names a port the driver
  // opened. ClearCommError is given null pointers, so only the handle check is tested.
  EXPECT_FALSE(comm->SetCommState(kInvalidHandle, dcb));
  EXPECT_EQ(comm->GetLastError(), static_cast<std::uint32_t>(EBADF));
  EXPECT_FALSE(comm->ClearCommError(0, nullptr, nullptr));
  EXPECT_EQ(comm->GetLastError(), static_cast<std::uint32_t>(EBADF));
}

}  // namespace
}  // namespace comterm
