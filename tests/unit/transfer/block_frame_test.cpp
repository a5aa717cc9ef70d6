/*
 * Checks the XMODEM and YMODEM building blocks: the CRC-16 and the 8-bit checksum, FrameBlock's
 * layout of one padded block, and YMODEM's block-0 payload of base name and decimal size.
 */
#include "transfer/block_frame.h"

#include <gtest/gtest.h>

#include "transfer/checksum8.h"
#include "transfer/crc16.h"
#include "transfer/ymodem_header.h"

namespace comterm {
namespace {

// Crc16Xmodem continues from a given start value, so feeding "12345" and then "6789" gives the CRC
// of the whole string. Checksum8 keeps the byte sum modulo 256: 0xFF + 0xFF = 0x1FE, which gives
// 0xFE.
TEST(BlockCheck, CrcAndChecksumOfKnownData) {
  EXPECT_EQ(Crc16Xmodem("123456789"), 0x31C3);
  EXPECT_EQ(Crc16Xmodem("6789", Crc16Xmodem("12345")), 0x31C3);
  EXPECT_EQ(Crc16Xmodem(""), 0);
  EXPECT_EQ(Checksum8("123456789"), 0xDD);
  EXPECT_EQ(Checksum8(std::string(2, '\xFF')), 0xFE);
}

// A 128-byte CRC frame has 3 header bytes (start byte, block number, and its complement: 3 gives
// 0xFC), the padded data, and the CRC high byte first, for 133 in all. The checksum frame is one
// byte shorter, and block 255's complement is 0. A 1024-byte block starts with 0x02 and is padded
// with kHeaderPad, zero bytes here.
TEST(BlockFrame, FramesWithHeaderPaddingAndCheck) {
  const std::string crc = FrameBlock(3, "ab", 128, kDataPad, BlockCheck::kCrc16);
  ASSERT_EQ(crc.size(), 133u);
  EXPECT_EQ(crc.substr(0, 5), std::string("\x01\x03\xFC"
                                          "ab"));
  const std::string payload = "ab" + std::string(126, kDataPad);
  EXPECT_EQ(crc.substr(3, 128), payload);
  const std::uint16_t value = Crc16Xmodem(payload);
  EXPECT_EQ(static_cast<unsigned char>(crc[131]), value >> 8);
  EXPECT_EQ(static_cast<unsigned char>(crc[132]), value & 0xFF);

  const std::string sum = FrameBlock(255, "ab", 128, kDataPad, BlockCheck::kChecksum);
  ASSERT_EQ(sum.size(), 132u);
  EXPECT_EQ(sum.substr(0, 3), std::string("\x01\xFF\x00", 3));
  EXPECT_EQ(static_cast<unsigned char>(sum[131]), Checksum8(payload));

  const std::string large = FrameBlock(0, "x", 1024, kHeaderPad, BlockCheck::kCrc16);
  ASSERT_EQ(large.size(), 1029u);
  EXPECT_EQ(large.substr(0, 4), std::string("\x02\x00\xFFx", 4));
  EXPECT_EQ(large.substr(4, 1023), std::string(1023, '\0'));
}

TEST(YmodemHeader, BaseNameNulAndDecimalSize) {
  struct Case {
    std::string path;
    std::uint64_t size;
    std::string payload;
  };
  const Case cases[] = {
      {"firmware.bin", 1048576,
       std::string("firmware.bin\0"
                   "1048576",
                   20)},
      {"my file v2.bin", 3,
       std::string("my file v2.bin\0"
                   "3",
                   16)},
      {"/home/u/builds/app.img", 0,
       std::string("app.img\0"
                   "0",
                   9)},
      {"C:\\fw\\new image.hex", 12,
       std::string("new image.hex\0"
                   "12",
                   16)},
      {"../relative/x", 7,
       std::string("x\0"
                   "7",
                   3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(YmodemHeaderPayload(c.path, c.size), c.payload) << c.path;
  }
}

}  // namespace
}  // namespace comterm
