// Pure conversions of the POSIX driver: DCB to termios and back, line-error deltas, and
// COM names to device paths.
#include "driver/posix/termios_dcb_posix.h"

#include <gtest/gtest.h>

#include "driver/posix/comm_posix.h"
#include "driver/posix/line_errors_posix.h"
#include "driver/posix/line_speed_posix.h"
#include "driver/posix/speed_code_posix.h"
#include "harness/pty_pair.h"

namespace comterm {
namespace {

// Binary mode is always set, and the XON and XOFF characters are fixed at 0x11 and 0x13, so the
// round trip below can check that they come back unchanged.
Dcb MakeDcb(std::uint8_t byte_size, std::uint8_t parity, std::uint8_t stop_bits,
            std::uint32_t flags) {
  Dcb dcb;
  dcb.BaudRate = 9600;
  dcb.ByteSize = byte_size;
  dcb.Parity = parity;
  dcb.StopBits = stop_bits;
  dcb.Flags = kDcbBinary | flags;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

TEST(TermiosDcb, LineSettingsBecomeTermiosFlagsAndReadBack) {
  struct Case {
    Dcb dcb;
    tcflag_t cflag;  // expected among CSIZE, PARENB, PARODD, CMSPAR, CSTOPB, CRTSCTS
    tcflag_t iflag;  // expected among IXON, IXOFF, INPCK
    std::uint8_t stop_bits_back;
  };
  // Parity codes 0 to 4 are none, odd, even, mark and space: mark is PARENB|PARODD|CMSPAR and
  // space is PARENB|CMSPAR. kDcbParity adds INPCK. Stop code 1 (1.5 bits) with 5 data bits sets
  // CSTOPB and reads back as 2.
  const Case cases[] = {
      {MakeDcb(8, 0, 0, 0), CS8, 0, 0},
      {MakeDcb(5, 0, 0, 0), CS5, 0, 0},
      {MakeDcb(6, 1, 0, kDcbParity), CS6 | PARENB | PARODD, INPCK, 0},
      {MakeDcb(7, 2, 2, kDcbParity), CS7 | PARENB | CSTOPB, INPCK, 2},
      {MakeDcb(7, 3, 0, 0), CS7 | PARENB | PARODD | CMSPAR, 0, 0},
      {MakeDcb(8, 4, 0, 0), CS8 | PARENB | CMSPAR, 0, 0},
      {MakeDcb(5, 0, 1, 0), CS5 | CSTOPB, 0, 2},  // 1.5 stop bits exist with 5 data bits
      {MakeDcb(8, 0, 2, 0), CS8 | CSTOPB, 0, 2},
      {MakeDcb(8, 0, 0, kDcbOutxCtsFlow | kDcbRtsControlHandshake), CS8 | CRTSCTS, 0, 0},
      {MakeDcb(8, 0, 0, kDcbOutX | kDcbInX), CS8, IXON | IXOFF, 0},
  };
  // Only these cflag bits are compared against the case, because CLOCAL and CREAD are always set
  // and are checked on their own.
  const tcflag_t line_bits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.dcb.ByteSize) << " bits, parity "
                                      << int(c.dcb.Parity) << ", flags " << c.dcb.Flags);
    // The mode starts with canonical input, echo, IXANY and ICRNL set, so the checks show that
    // DcbToTermios clears them. It leaves a raw mode where a read waits for one byte (VMIN 1) with
    // no timer (VTIME 0).
    termios mode{};
    mode.c_lflag = ICANON | ECHO;
    mode.c_iflag = IXANY | ICRNL;
    ASSERT_TRUE(DcbToTermios(c.dcb, &mode));
    EXPECT_EQ(mode.c_cflag & line_bits, c.cflag);
    EXPECT_EQ(mode.c_iflag & (IXON | IXOFF | INPCK | IXANY | ICRNL), c.iflag);
    EXPECT_EQ(mode.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(mode.c_cc[VMIN], 1);
    EXPECT_EQ(mode.c_cc[VTIME], 0);

    // The baud rate is passed in rather than taken from mode.
    const Dcb back = TermiosToDcb(mode, 9600);
    EXPECT_EQ(back.ByteSize, c.dcb.ByteSize);
    EXPECT_EQ(back.Parity, c.dcb.Parity);
    EXPECT_EQ(back.StopBits, c.stop_bits_back);
    EXPECT_EQ(back.Flags & (kDcbOutX | kDcbInX | kDcbOutxCtsFlow | kDcbParity),
              c.dcb.Flags & (kDcbOutX | kDcbInX | kDcbOutxCtsFlow | kDcbParity));
    EXPECT_EQ(back.XonChar, 0x11);
    EXPECT_EQ(back.XoffChar, 0x13);
    EXPECT_TRUE(SameLineSettings(mode, mode));
  }
}

TEST(TermiosDcb, ValuesWithoutATermiosEquivalentAreRefusedAndChangeNothing) {
  // CSTOPB gives 2 stop bits with 6 to 8 data bits and 1.5 with 5: the other pairs have
  // no termios equivalent.
  for (const Dcb& dcb :
       {MakeDcb(4, 0, 0, 0), MakeDcb(9, 0, 0, 0), MakeDcb(8, 5, 0, 0), MakeDcb(8, 0, 3, 0),
        MakeDcb(6, 0, 1, 0), MakeDcb(7, 0, 1, 0), MakeDcb(8, 0, 1, 0), MakeDcb(5, 0, 2, 0)}) {
    SCOPED_TRACE(::testing::Message()
                 << int(dcb.ByteSize) << " bits, stop code " << int(dcb.StopBits));
    // c_cflag starts as CS7|PARENB, so finding it unchanged after a refusal shows that nothing is
    // written on failure.
    termios mode{};
    mode.c_cflag = CS7 | PARENB;
    EXPECT_FALSE(DcbToTermios(dcb, &mode));
    EXPECT_EQ(mode.c_cflag, tcflag_t{CS7 | PARENB});
  }
}

TEST(TermiosDcb, SameLineSettingsSeesWhatADeviceChanged) {
  termios wanted{};
  ASSERT_TRUE(DcbToTermios(MakeDcb(7, 2, 0, kDcbOutX), &wanted));
  termios held = wanted;
  // This models a device that kept 8 data bits without parity instead of the 7 with even parity
  // that were asked for.
  held.c_cflag = (held.c_cflag & ~(CSIZE | PARENB)) | CS8;
  EXPECT_FALSE(SameLineSettings(wanted, held));
  held = wanted;
  // VSTART holds the XON character, so a changed start character counts as a different setting.
  held.c_cc[VSTART] = 0;
  EXPECT_FALSE(SameLineSettings(wanted, held));
  held = wanted;
  held.c_oflag ^= OPOST;
  EXPECT_TRUE(SameLineSettings(wanted, held)) << "settings the DCB does not carry are ignored";
}

TEST(TermiosDcb, StandardSpeedsMapBothWays) {
  EXPECT_EQ(SpeedToBaud(B57600), 57600u);
  EXPECT_EQ(SpeedToBaud(B4000000), 4000000u);
}

// A standard rate is set as its constant, any other as a custom rate; a pty keeps what it
// is given, so reading it back shows which.
TEST(TermiosDcb, StandardRatesAreSetAsTheirConstantsOthersAsCustomRates) {
  // B0 marks rates with no standard constant: 250000 and 123457 have to be set as custom rates.
  const std::pair<std::uint32_t, speed_t> cases[] = {
      {9600, B9600}, {115200, B115200}, {4000000, B4000000}, {250000, B0}, {123457, B0}};
  // A pty slave stores whatever speed it is given, so the value read back shows how the speed was
  // set.
  testing::PtyPair pty;
  for (const auto& [baud, code] : cases) {
    SCOPED_TRACE(baud);
    EXPECT_EQ(StandardSpeed(baud), code);
    EXPECT_EQ(StandardSpeedCode(baud), static_cast<std::uint32_t>(code));
    ASSERT_TRUE(SetLineSpeed(pty.slave(), baud));
    termios held{};
    ASSERT_EQ(tcgetattr(pty.slave(), &held), 0);
    if (code != B0) {
      EXPECT_EQ(cfgetospeed(&held), code);
      EXPECT_EQ(cfgetispeed(&held), code);
    } else {
      // For a custom rate, the stored termios code maps to no standard baud, but GetLineSpeed
      // still returns the exact rate.
      EXPECT_EQ(SpeedToBaud(cfgetospeed(&held)), 0u) << "a custom rate has no constant";
    }
    std::uint32_t back = 0;
    ASSERT_TRUE(GetLineSpeed(pty.slave(), &back));
    EXPECT_EQ(back, baud);
  }
}

TEST(LineErrors, CounterChangesBecomeFlags) {
  // The five counters map in order to frame, overrun, receive parity, break and receive overflow.
  // For example, {1,3,4,4,5} changes the second and third counters, which gives overrun and
  // parity.
  const LineCounts before{1, 2, 3, 4, 5};
  EXPECT_EQ(LineErrorFlags(before, before), 0u);
  EXPECT_EQ(LineErrorFlags(before, LineCounts{2, 2, 3, 4, 5}), kCeFrame);
  EXPECT_EQ(LineErrorFlags(before, LineCounts{1, 3, 4, 4, 5}), kCeOverrun | kCeRxParity);
  EXPECT_EQ(LineErrorFlags(before, LineCounts{1, 2, 3, 5, 6}), kCeBreak | kCeRxOver);
  EXPECT_EQ(LineErrorFlags(LineCounts{0xFFFFFFFFu, 0, 0, 0, 0}, LineCounts{0, 0, 0, 0, 0}),
            kCeFrame)
      << "a counter that wrapped still counts";
}

TEST(DevicePath, ComNamesBecomeSerialDevicesOtherNamesStay) {
  // COMn maps to /dev/ttyS(n-1), so COM12 becomes ttyS11. Number 0, a negative number, a missing
  // number or one too large to convert leaves the name as given.
  EXPECT_EQ(DevicePathOf("\\\\.\\COM1"), "/dev/ttyS0");
  EXPECT_EQ(DevicePathOf("\\\\.\\COM12"), "/dev/ttyS11");
  EXPECT_EQ(DevicePathOf("\\\\.\\COM0"), "\\\\.\\COM0");
  EXPECT_EQ(DevicePathOf("\\\\.\\COM-1"), "\\\\.\\COM-1");
  EXPECT_EQ(DevicePathOf("\\\\.\\COM"), "\\\\.\\COM");
  EXPECT_EQ(DevicePathOf("\\\\.\\COM99999999999"), "\\\\.\\COM99999999999");
  EXPECT_EQ(DevicePathOf("/dev/pts/3"), "/dev/pts/3");
  EXPECT_EQ(DevicePathOf(""), "");
}

}  // namespace
}  // namespace comterm
