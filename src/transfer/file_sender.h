// The sending side of XMODEM, XMODEM-1K and YMODEM as a pure state machine: fed with the
// bytes the receiver sends and the time, it answers with the bytes to put on the line.
// It owns no port and no clock, so the relay can hand it the line for the length of a
// transfer and every step can be driven by a test on a virtual clock. Times are a
// microsecond tick that may wrap (only differences are used; the longest span, 60 s, is far
// below the 71 minutes a 32-bit count of microseconds spans).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "transfer/block_frame.h"

namespace comterm {

/// The protocols comterm sends with.
enum class TransferProtocol {
  /// 128-byte blocks, checksum or CRC-16 as the receiver asks.
  kXmodem,
  /// 1024-byte blocks with CRC-16; 128 or fewer bytes left go as one 128-byte block.
  kXmodem1k,
  /// One file in a batch: block 0 with its name and size, 1K data blocks, the empty block 0.
  kYmodem,
};

/// Where a transfer stands.
enum class TransferStatus { kRunning, kFinished, kFailed };

/// The counters for the progress row and the final line.
struct TransferProgress {
  /// Data bytes of the file the receiver has acknowledged (padding not counted).
  std::uint64_t sent = 0;
  /// The size of the file.
  std::uint64_t total = 0;
  /// Blocks sent again because the receiver refused them or answered with garbage.
  std::uint32_t retries = 0;
};

/// What one step of the engine gives the caller.
struct SenderOutput {
  /// Bytes to write to the line, in order.
  std::string send;
  /// Received bytes that are not part of the protocol: what arrived before the receiver's
  /// first request, and what follows the transfer's end in the same run. The caller shows
  /// them as received data.
  std::string shown;
};

/// One file sent with one protocol. The caller writes `send` to the line, shows `shown`,
/// redraws the progress row from Progress, and hands the line back once Status is no
/// longer kRunning.
class FileSender {
 public:
  /// Tries per block, the first send included.
  static constexpr int kMaxTries = 10;
  /// How long the receiver may take to send its first request.
  static constexpr std::uint32_t kRequestWaitUs = 60'000'000;
  /// How long the receiver may stay silent once the transfer runs; a block still
  /// unanswered then goes again, up to kMaxTries.
  static constexpr std::uint32_t kAnswerWaitUs = 10'000'000;
  /// A request ('C' or NAK, also a NAK of a block) is acted on only when the line stays
  /// quiet this long after it: a 'C' or NAK inside text the device prints is followed by
  /// more text at once, and receivers empty their input just after they ask.
  static constexpr std::uint32_t kRequestQuietUs = 50'000;
  /// After a garbled answer the block goes again once the line has been quiet this long,
  /// so that an ACK following the noise is still taken.
  static constexpr std::uint32_t kGarbleQuietUs = 1'000'000;
  /// How long the ACK of YMODEM's closing empty block 0 is awaited; the file is complete
  /// by then, and a receiver that got everything often exits without a word.
  static constexpr std::uint32_t kBatchEndWaitUs = 1'000'000;
  /// How long the ACK of an EOT is awaited before the EOT goes again. Receivers confirm
  /// an EOT by a quiet line after it (lrzsz's rx waits a second by the alarm clock, which
  /// under load is nearer two): a second EOT inside that wait would read as noise.
  static constexpr std::uint32_t kEotWaitUs = 3'000'000;
  /// EOTs sent, the first included, before a silent end is taken as the end of the
  /// transfer: every data block was acknowledged by then.
  static constexpr int kEotTries = 2;
  /// The next block follows an ACK after this pause: receivers such as lrzsz empty their
  /// input just after they answer, which on a pseudo-terminal can come after a block sent
  /// at once. lrzsz empties it a few tens of microseconds after its ACK; a pause of whole
  /// milliseconds would cost more than the block itself takes on a fast line.
  static constexpr std::uint32_t kTurnaroundUs = 300;
  /// A block sent after the pause and refused (lost to that emptying when the receiver
  /// was slow to do it, as on a busy machine) makes the pause this many times longer for
  /// the rest of the transfer, up to kLongestTurnaroundUs: each such loss costs the
  /// receiver's time-out, seconds.
  static constexpr std::uint32_t kTurnaroundGrowth = 4;
  /// The longest pause after an ACK.
  static constexpr std::uint32_t kLongestTurnaroundUs = 5000;
  /// MicrosecondsUntilDue when nothing is due any more.
  static constexpr std::uint32_t kNothingDue = std::numeric_limits<std::uint32_t>::max();

  /// Starts waiting, at `now` (µs), for the receiver's request of the file at `path` (only
  /// its base name is sent, by YMODEM) whose bytes are `content`. The caller reads the
  /// whole file first, so a file that cannot be read is refused before anything is sent;
  /// blocks are built from views into `content`. File names are at most 255 bytes on the
  /// supported systems, so block 0 always fits 1024 bytes.
  FileSender(TransferProtocol protocol, std::string_view path, std::string content,
             std::uint32_t now);

  /// Takes the bytes that arrived from the line at `now`.
  SenderOutput Receive(std::string_view bytes, std::uint32_t now);
  /// Lets time pass: answers a request once the line is quiet, sends the next block after
  /// the pause that follows an ACK, resends after garbage, ends on a timeout. Call it when
  /// MicrosecondsUntilDue has run out (calling more often does no harm).
  SenderOutput Tick(std::uint32_t now);
  /// The user ends the transfer: 10 CAN, which any receiver takes as a cancel (two are
  /// enough; more get through a receiver still inside a block), then 10 backspaces that
  /// erase the CANs from a command line should the receiver have gone already. This is
  /// the sequence lrzsz sends.
  SenderOutput Cancel();

  /// Whether the transfer runs, finished, or failed.
  TransferStatus Status() const;
  /// Why the transfer failed; empty while it runs or when it finished.
  const std::string& Reason() const { return reason_; }
  /// A remark on a finished transfer: that the receiver did not acknowledge the end of
  /// the file although it took every block; empty otherwise.
  const std::string& Note() const { return note_; }
  /// The counters so far.
  TransferProgress Progress() const { return progress_; }
  /// Microseconds from `now` until Tick has something to do; kNothingDue once finished.
  std::uint32_t MicrosecondsUntilDue(std::uint32_t now) const;

 private:
  enum class Phase {
    kAwaitRequest,
    kAwaitAnswer,
    kTurnaround,
    kAwaitNextRequest,
    kFinished,
    kFailed
  };
  enum class Step { kHeader, kData, kEot, kBatchEnd };

  /// Microseconds left of `span` begun at `since`, at `now`; 0 once it is over.
  static std::uint32_t Remaining(std::uint32_t since, std::uint32_t span, std::uint32_t now);
  void Take(char byte, std::uint32_t now, SenderOutput& out);
  void TakeBeforeRequest(char byte, SenderOutput& out);
  void TakeAnswer(char byte, std::uint32_t now);
  void TakeNextRequest(char byte);
  void ActOnQuietRequest(std::uint32_t now, SenderOutput& out);
  void Acknowledged(std::uint32_t now);
  void Send(Step step, std::uint32_t now, SenderOutput& out);
  void Resend(bool count_retry, std::uint32_t now, SenderOutput& out);
  void LengthenTurnaround();
  bool AwaitingBatchEndAck() const;
  bool AwaitingEotAck() const;
  std::uint32_t AnswerWaitUs() const;
  void Silent(std::uint32_t now, SenderOutput& out);
  void SilentBlock(std::uint32_t now, SenderOutput& out);
  void Fail(std::string reason);
  Step FirstStep() const;
  Step StepAfterData() const;
  std::string Frame() const;
  std::string DataFrame() const;
  std::size_t DataBlockSize() const;

  TransferProtocol protocol_;
  std::string content_;
  std::string header_;
  BlockCheck check_ = BlockCheck::kCrc16;
  Phase phase_ = Phase::kAwaitRequest;
  Step step_ = Step::kHeader;
  Step next_step_ = Step::kData;
  std::string held_requests_;
  std::uint32_t start_;
  std::uint32_t last_receive_ = 0;
  std::uint32_t last_activity_ = 0;
  std::uint32_t acked_at_ = 0;
  std::uint32_t turnaround_us_ = kTurnaroundUs;
  std::uint64_t offset_ = 0;
  std::uint8_t number_ = 1;
  std::string frame_;
  int tries_ = 0;
  bool first_frame_ = true;
  bool garbled_ = false;
  bool previous_can_ = false;
  TransferProgress progress_;
  std::string reason_;
  std::string note_;
};

}  // namespace comterm
