#include "transfer/file_sender.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "transfer/block_frame.h"

namespace comterm {
namespace {

const std::string kAckText(1, kAck);
const std::string kNakText(1, kNak);

// A sender that got its 'C' (or NAK) at 0 and sent its first frame at the quiet mark.
struct Started {
  Started(TransferProtocol protocol, std::string content, char request = kCrcRequest,
          std::string path = "dir/file.bin")
      : sender(protocol, path, std::move(content), 0) {
    EXPECT_TRUE(sender.Receive(std::string(1, request), 0).send.empty());
    first = sender.Tick(now).send;
  }
  SenderOutput Answer(std::string_view bytes) { return sender.Receive(bytes, ++now); }
  // What the sender does once the line has been quiet after a request or a NAK.
  std::string Quiet() { return sender.Tick(now += FileSender::kRequestQuietUs).send; }
  // The next block, due a short pause after an ACK.
  std::string Turnaround() { return sender.Tick(now += FileSender::kTurnaroundUs).send; }

  FileSender sender;
  std::uint32_t now = FileSender::kRequestQuietUs;
  std::string first;
};

TEST(FileSender, ShowsWhatArrivesBeforeTheRequestAndStartsOnQuiet) {
  FileSender sender(TransferProtocol::kXmodem, "f", "data", 0);
  // A 'C' inside the device's text is followed by more text: shown, not a request.
  SenderOutput out = sender.Receive("U-Boot> loadx\r\nCopying C", 0);
  EXPECT_EQ(out.shown, "U-Boot> loadx\r\nCopying ");
  EXPECT_TRUE(out.send.empty());
  // A 'C' that ends a run is held until the next byte tells.
  out = sender.Receive("x\r\n", 10);
  EXPECT_EQ(out.shown, "Cx\r\n");
  // Requests queued while nobody listened give one first block, once the line is quiet.
  EXPECT_TRUE(sender.Receive("CCC", 1000).send.empty());
  EXPECT_EQ(sender.MicrosecondsUntilDue(1000), FileSender::kRequestQuietUs);
  EXPECT_TRUE(sender.Tick(1000 + FileSender::kRequestQuietUs - 1).send.empty());
  out = sender.Tick(1000 + FileSender::kRequestQuietUs);
  EXPECT_EQ(out.send, FrameBlock(1, "data", 128, kDataPad, BlockCheck::kCrc16));
  EXPECT_TRUE(out.shown.empty());
}

TEST(FileSender, TheFirstRequestChoosesTheCheck) {
  struct Case {
    TransferProtocol protocol;
    char request;
    std::string first;
  };
  const std::string data(200, 'd');
  const Case cases[] = {
      {TransferProtocol::kXmodem, kNak,
       FrameBlock(1, data.substr(0, 128), 128, kDataPad, BlockCheck::kChecksum)},
      {TransferProtocol::kXmodem, 'C',
       FrameBlock(1, data.substr(0, 128), 128, kDataPad, BlockCheck::kCrc16)},
      {TransferProtocol::kXmodem1k, 'C', FrameBlock(1, data, 1024, kDataPad, BlockCheck::kCrc16)},
      // A checksum receiver is an original XMODEM one: 128-byte blocks only.
      {TransferProtocol::kXmodem1k, kNak,
       FrameBlock(1, data.substr(0, 128), 128, kDataPad, BlockCheck::kChecksum)},
      {TransferProtocol::kYmodem, 'C',
       FrameBlock(0,
                  std::string("file.bin\0"
                              "200",
                              12),
                  128, kHeaderPad, BlockCheck::kCrc16)},
  };
  for (const Case& c : cases) {
    Started s(c.protocol, data, c.request);
    EXPECT_EQ(s.first, c.first) << int(c.protocol) << c.request;
  }
}

TEST(FileSender, ResendsOnNakAndAfterAGarbledAnswer) {
  Started s(TransferProtocol::kXmodem, std::string(300, 'a'));
  EXPECT_TRUE(s.Answer(kNakText).send.empty());
  EXPECT_TRUE(s.sender.Tick(s.now + FileSender::kRequestQuietUs - 1).send.empty());
  EXPECT_EQ(s.Quiet(), s.first);
  EXPECT_EQ(s.sender.Progress().retries, 1u);

  // A garbled ACK: the block goes again once the line is quiet, and the receiver's ACK of
  // the repeat moves on.
  EXPECT_TRUE(s.Answer("\x86").send.empty());
  EXPECT_EQ(s.sender.MicrosecondsUntilDue(s.now), FileSender::kGarbleQuietUs);
  EXPECT_TRUE(s.sender.Tick(s.now + FileSender::kGarbleQuietUs - 1).send.empty());
  s.now += FileSender::kGarbleQuietUs;
  EXPECT_EQ(s.sender.Tick(s.now).send, s.first);
  EXPECT_EQ(s.sender.Progress().retries, 2u);
  EXPECT_EQ(s.sender.Progress().sent, 0u);

  // Noise followed by an ACK in the same run is no retry.
  EXPECT_TRUE(s.Answer(std::string("\x00", 1) + kAckText).send.empty());
  EXPECT_EQ(s.sender.MicrosecondsUntilDue(s.now), FileSender::kTurnaroundUs);
  EXPECT_EQ(s.Turnaround(),
            FrameBlock(2, std::string(128, 'a'), 128, kDataPad, BlockCheck::kCrc16));
  EXPECT_EQ(s.sender.Progress().retries, 2u);
  EXPECT_EQ(s.sender.Progress().sent, 128u);
  EXPECT_EQ(s.sender.Status(), TransferStatus::kRunning);
}

TEST(FileSender, ARepeatedRequestResendsOnlyTheFrameThatAnsweredIt) {
  Started s(TransferProtocol::kYmodem, std::string(2000, 'y'));
  // The receiver asks again: block 0 did not reach it.
  s.Answer("C");
  EXPECT_EQ(s.Quiet(), s.first);
  EXPECT_EQ(s.sender.Progress().retries, 1u);
  s.Answer(kAckText + "C");
  const std::string block1 = s.Quiet();
  EXPECT_EQ(block1, FrameBlock(1, std::string(1024, 'y'), 1024, kDataPad, BlockCheck::kCrc16));
  s.Answer("C");
  EXPECT_EQ(s.Quiet(), block1);
  // Later a 'C' is noise; a stray byte in the pause after an ACK does not delay the block.
  s.Answer(kAckText);
  s.sender.Receive("C", s.now + 1);
  EXPECT_EQ(s.Turnaround(),
            FrameBlock(2, std::string(976, 'y'), 1024, kDataPad, BlockCheck::kCrc16));
  EXPECT_TRUE(s.Answer("C").send.empty());
  EXPECT_TRUE(s.Quiet().empty());
  EXPECT_EQ(s.sender.Progress().retries, 2u);
}

TEST(FileSender, ABlockRefusedAfterThePauseLengthensThePause) {
  Started s(TransferProtocol::kXmodem1k, std::string(6 * 1024, 'p'));
  // The first block answered a request: refusing it says nothing about the pause.
  s.Answer(kNakText);
  EXPECT_EQ(s.Quiet(), s.first);
  std::uint32_t pause = FileSender::kTurnaroundUs;
  for (int block = 2; block <= 5; ++block) {
    s.Answer(kAckText);
    EXPECT_EQ(s.sender.MicrosecondsUntilDue(s.now), pause) << block;
    EXPECT_TRUE(s.sender.Tick(s.now + pause - 1).send.empty());
    const std::string sent = s.sender.Tick(s.now += pause).send;
    // Lost to the receiver's emptying of its input: asked for again, and again.
    s.Answer(kNakText);
    EXPECT_EQ(s.Quiet(), sent);
    s.Answer(kNakText);
    EXPECT_EQ(s.Quiet(), sent);
    pause = std::min(pause * FileSender::kTurnaroundGrowth, FileSender::kLongestTurnaroundUs);
  }
  EXPECT_EQ(pause, FileSender::kLongestTurnaroundUs);
}

TEST(FileSender, GivesUpAfterTenTriesOfOneBlock) {
  Started s(TransferProtocol::kXmodem1k, "x");
  for (int i = 1; i < FileSender::kMaxTries; ++i) {
    s.Answer(kNakText);
    EXPECT_EQ(s.Quiet(), s.first) << i;
  }
  EXPECT_EQ(s.sender.Progress().retries, 9u);
  s.Answer(kNakText);
  EXPECT_TRUE(s.Quiet().empty());
  EXPECT_EQ(s.sender.Status(), TransferStatus::kFailed);
  EXPECT_EQ(s.sender.Reason(), "the receiver refused a block 10 times");
}

TEST(FileSender, EndsWhenTheReceiverNeverAsksOrFallsSilent) {
  FileSender waiting(TransferProtocol::kYmodem, "f", "x", 5);
  const std::uint32_t half = FileSender::kRequestWaitUs / 2;
  waiting.Receive("boot messages", half);
  EXPECT_EQ(waiting.MicrosecondsUntilDue(half), FileSender::kRequestWaitUs - half + 5);
  waiting.Tick(FileSender::kRequestWaitUs + 4);
  EXPECT_EQ(waiting.Status(), TransferStatus::kRunning);
  waiting.Tick(FileSender::kRequestWaitUs + 5);
  EXPECT_EQ(waiting.Status(), TransferStatus::kFailed);
  EXPECT_EQ(waiting.Reason(), "the receiver did not ask for the file within 60 s");

  Started silent(TransferProtocol::kYmodem, "x");
  silent.Answer(kAckText);  // block 0 taken, but the 'C' for the data never comes
  const std::uint32_t last = silent.now;
  EXPECT_EQ(silent.sender.MicrosecondsUntilDue(last), FileSender::kAnswerWaitUs);
  silent.sender.Tick(last + FileSender::kAnswerWaitUs - 1);
  EXPECT_EQ(silent.sender.Status(), TransferStatus::kRunning);
  silent.sender.Tick(last + FileSender::kAnswerWaitUs);
  EXPECT_EQ(silent.sender.Status(), TransferStatus::kFailed);
  EXPECT_EQ(silent.sender.Reason(), "the receiver stopped answering");
  EXPECT_EQ(silent.sender.MicrosecondsUntilDue(last), FileSender::kNothingDue);

  // An EOT without an answer goes twice; then the blocks all acknowledged count as sent,
  // with a note.
  Started xmodem(TransferProtocol::kXmodem, "x");
  xmodem.Answer(kAckText);
  EXPECT_EQ(xmodem.Turnaround(), std::string(1, kEot));
  EXPECT_TRUE(xmodem.sender.Tick(xmodem.now + FileSender::kEotWaitUs - 1).send.empty());
  EXPECT_EQ(xmodem.sender.Tick(xmodem.now += FileSender::kEotWaitUs).send, std::string(1, kEot));
  EXPECT_EQ(xmodem.sender.Status(), TransferStatus::kRunning);
  EXPECT_TRUE(xmodem.sender.Tick(xmodem.now += FileSender::kEotWaitUs).send.empty());
  EXPECT_EQ(xmodem.sender.Status(), TransferStatus::kFinished);
  EXPECT_EQ(xmodem.sender.Progress().retries, 0u);
  EXPECT_EQ(xmodem.sender.Note(), "the receiver did not acknowledge the end of the file");
}

TEST(FileSender, AnUnansweredBlockGoesAgainUntilItsTriesRunOut) {
  Started s(TransferProtocol::kXmodem1k, std::string(3 * 1024, 's'));
  s.Answer(kAckText);
  const std::string block2 = s.Turnaround();
  // Lost to the receiver's emptying of its input, and its time-out longer than ours.
  for (int i = 1; i < FileSender::kMaxTries; ++i) {
    EXPECT_EQ(s.sender.MicrosecondsUntilDue(s.now), FileSender::kAnswerWaitUs) << i;
    EXPECT_TRUE(s.sender.Tick(s.now + FileSender::kAnswerWaitUs - 1).send.empty()) << i;
    EXPECT_EQ(s.sender.Tick(s.now += FileSender::kAnswerWaitUs).send, block2) << i;
  }
  EXPECT_EQ(s.sender.Progress().retries, 9u);
  // Taken at last: the pause after an ACK has grown.
  s.Answer(kAckText);
  EXPECT_EQ(s.sender.MicrosecondsUntilDue(s.now),
            FileSender::kTurnaroundUs * FileSender::kTurnaroundGrowth);
  s.sender.Tick(s.now += FileSender::kLongestTurnaroundUs);
  for (int i = 1; i < FileSender::kMaxTries; ++i) s.sender.Tick(s.now += FileSender::kAnswerWaitUs);
  EXPECT_EQ(s.sender.Status(), TransferStatus::kRunning);
  EXPECT_TRUE(s.sender.Tick(s.now += FileSender::kAnswerWaitUs).send.empty());
  EXPECT_EQ(s.sender.Status(), TransferStatus::kFailed);
  EXPECT_EQ(s.sender.Reason(), "the receiver stopped answering");
}

TEST(FileSender, CancelledByTheReceiverOrTheUser) {
  Started receiver(TransferProtocol::kXmodem, std::string(500, 'r'));
  // A lone CAN is line noise; the ACK after it still counts.
  receiver.Answer(std::string(1, kCan) + kAckText);
  EXPECT_FALSE(receiver.Turnaround().empty());
  const SenderOutput out = receiver.Answer(std::string(2, kCan) + "rest");
  EXPECT_TRUE(out.send.empty());
  EXPECT_EQ(out.shown, "rest");
  EXPECT_EQ(receiver.sender.Status(), TransferStatus::kFailed);
  EXPECT_EQ(receiver.sender.Reason(), "cancelled by the receiver");

  Started user(TransferProtocol::kYmodem, "u");
  EXPECT_EQ(user.sender.Cancel().send, std::string(10, kCan) + std::string(10, '\b'));
  EXPECT_EQ(user.sender.Status(), TransferStatus::kFailed);
  EXPECT_EQ(user.sender.Reason(), "cancelled");
  EXPECT_TRUE(user.sender.Cancel().send.empty());
}

TEST(FileSender, YmodemEmptyFileAndWhatFollowsTheEnd) {
  Started s(TransferProtocol::kYmodem, "", 'C', "logs/empty.txt");
  EXPECT_EQ(s.first, FrameBlock(0,
                                std::string("empty.txt\0"
                                            "0",
                                            11),
                                128, kHeaderPad, BlockCheck::kCrc16));
  const std::string eot(1, kEot);
  EXPECT_TRUE(s.Answer(kAckText + "C").send.empty());
  EXPECT_EQ(s.Quiet(), eot);
  s.Answer(kNakText);
  EXPECT_EQ(s.Quiet(), eot);
  const std::string batch_end = FrameBlock(0, "", 128, kHeaderPad, BlockCheck::kCrc16);
  s.Answer(kAckText + "C");
  EXPECT_EQ(s.Quiet(), batch_end);
  const SenderOutput out = s.Answer(kAckText + "\r\nU-Boot> ");
  EXPECT_TRUE(out.send.empty());
  EXPECT_EQ(out.shown, "\r\nU-Boot> ");
  EXPECT_EQ(s.sender.Status(), TransferStatus::kFinished);
  EXPECT_EQ(s.sender.Progress().retries, 0u);
}

TEST(FileSender, YmodemFinishesWhenTheBatchEndGoesUnanswered) {
  Started s(TransferProtocol::kYmodem, "");
  s.Answer(kAckText + "C");
  s.Quiet();
  s.Answer(kAckText + "C");
  EXPECT_EQ(s.Quiet(), FrameBlock(0, "", 128, kHeaderPad, BlockCheck::kCrc16));
  EXPECT_EQ(s.sender.MicrosecondsUntilDue(s.now), FileSender::kBatchEndWaitUs);
  s.sender.Tick(s.now + FileSender::kBatchEndWaitUs - 1);
  EXPECT_EQ(s.sender.Status(), TransferStatus::kRunning);
  s.sender.Tick(s.now + FileSender::kBatchEndWaitUs);
  EXPECT_EQ(s.sender.Status(), TransferStatus::kFinished);
}

TEST(FileSender, LongNameTakesA1KBlockZero) {
  const std::string name(150, 'n');
  Started s(TransferProtocol::kYmodem, "abc", 'C', "d/" + name);
  EXPECT_EQ(s.first, FrameBlock(0,
                                name + std::string("\0"
                                                   "3",
                                                   2),
                                1024, kHeaderPad, BlockCheck::kCrc16));
}

}  // namespace
}  // namespace comterm
