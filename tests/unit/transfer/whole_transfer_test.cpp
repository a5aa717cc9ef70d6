/*
 * Runs FileSender against ReferenceReceiver end to end for every protocol kind, file size and NAK
 * pattern. It checks the bytes that arrive, the sender's counts and the block sizes the receiver
 * saw. Drive carries each side's output to the other on a virtual clock, so no real time passes
 * and no delay can make the tests flaky.
 */
#include <gtest/gtest.h>

#include <random>

#include "reference_receiver.h"
#include "transfer/file_sender.h"

namespace comterm {
namespace {

std::string RandomBytes(std::size_t size) {
  // Seeding with the size makes each file repeatable and different for each size.
  std::mt19937 random(static_cast<unsigned>(size));
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Passes bytes between the sender and the receiver on a virtual clock until the sender
// ends or the two stop talking.
TransferStatus Drive(FileSender& sender, ReferenceReceiver& receiver) {
  std::uint32_t now = 0;
  // The sender gets the opening request first and is then ticked once its quiet time has passed,
  // which produces the first frame.
  sender.Receive(receiver.Request(), now);
  now += FileSender::kRequestQuietUs;
  std::string to_receiver = sender.Tick(now).send;
  // The loop ends when the sender leaves kRunning or has nothing to send even after a tick, so a
  // stalled exchange cannot loop forever.
  while (sender.Status() == TransferStatus::kRunning && !to_receiver.empty()) {
    const std::string answer = receiver.Take(to_receiver);
    // The clock moves by one per exchange, so each answer comes at a later time.
    to_receiver = sender.Receive(answer, ++now).send;
    if (to_receiver.empty()) {
      // When an answer brings no reply, the clock jumps straight to the sender's next deadline.
      now += sender.MicrosecondsUntilDue(now);
      to_receiver = sender.Tick(now).send;
    }
  }
  return sender.Status();
}

struct Kind {
  const char* name;
  TransferProtocol protocol;
  BlockCheck check;
};

const Kind kKinds[] = {
    {"xmodem checksum", TransferProtocol::kXmodem, BlockCheck::kChecksum},
    {"xmodem crc", TransferProtocol::kXmodem, BlockCheck::kCrc16},
    {"xmodem-1k", TransferProtocol::kXmodem1k, BlockCheck::kCrc16},
    {"ymodem", TransferProtocol::kYmodem, BlockCheck::kCrc16},
};

// 300 blocks of 128 bytes take the block number past 255.
const std::size_t kSizes[] = {0, 1, 127, 128, 129, 1023, 1024, 1025, 300 * 128 + 5};

TEST(WholeTransfer, FilesArriveIntact) {
  for (const Kind& kind : kKinds) {
    for (const std::size_t size : kSizes) {
      // 0 never refuses; 3 refuses the first frame and every third frame after it.
      for (const int nak_every : {0, 3}) {
        SCOPED_TRACE(testing::Message()
                     << kind.name << ", " << size << " bytes, NAK every " << nak_every);
        const bool batch = kind.protocol == TransferProtocol::kYmodem;
        const std::string file = RandomBytes(size);
        FileSender sender(kind.protocol, "out/test file.bin", file, 0);
        ReferenceReceiver receiver(batch, kind.check, nak_every);
        ASSERT_EQ(Drive(sender, receiver), TransferStatus::kFinished) << sender.Reason();
        EXPECT_TRUE(receiver.Done());
        EXPECT_EQ(sender.Progress().sent, size);
        EXPECT_EQ(sender.Progress().total, size);
        if (nak_every == 0) {
          EXPECT_EQ(sender.Progress().retries, 0u);
        } else if (size > 0) {
          EXPECT_GT(sender.Progress().retries, 0u);
        }
        if (batch) {
          EXPECT_EQ(receiver.Name(), "test file.bin");
          EXPECT_EQ(receiver.SizeText(), std::to_string(size));
          EXPECT_EQ(receiver.Data(), file);
        } else {
          const std::string& data = receiver.Data();
          ASSERT_GE(data.size(), size);
          EXPECT_EQ(data.substr(0, size), file);
          EXPECT_EQ(data.substr(size), std::string(data.size() - size, kDataPad));
          EXPECT_LT(data.size() - size, 1024u);
        }
      }
    }
  }
}

TEST(WholeTransfer, OneKBlocksWithAShortFinalBlock) {
  struct Case {
    TransferProtocol protocol;
    std::size_t size;
    std::vector<std::size_t> blocks;
  };
  // 1124 bytes send one 1K block and a 128-byte block for the 100 left; with 129 left a second 1K
  // block is needed. A YMODEM list starts with the 128-byte header and ends with the 128-byte
  // end-of-batch block. So 2049 bytes give two 1K blocks and a 128-byte block between them, and an
  // empty file gives just the two block 0s.
  const Case cases[] = {
      {TransferProtocol::kXmodem1k, 1024 + 100, {1024, 128}},
      {TransferProtocol::kXmodem1k, 1024 + 128, {1024, 128}},
      {TransferProtocol::kXmodem1k, 1024 + 129, {1024, 1024}},
      {TransferProtocol::kXmodem1k, 100, {128}},
      {TransferProtocol::kXmodem, 300, {128, 128, 128}},
      {TransferProtocol::kYmodem, 2048 + 1, {128, 1024, 1024, 128, 128}},
      {TransferProtocol::kYmodem, 0, {128, 128}},
  };
  for (const Case& c : cases) {
    const bool batch = c.protocol == TransferProtocol::kYmodem;
    FileSender sender(c.protocol, "f", std::string(c.size, 'z'), 0);
    ReferenceReceiver receiver(batch, BlockCheck::kCrc16);
    ASSERT_EQ(Drive(sender, receiver), TransferStatus::kFinished);
    EXPECT_EQ(receiver.BlockSizes(), c.blocks) << int(c.protocol) << " " << c.size;
  }
}

}  // namespace
}  // namespace comterm
