#include "transfer/file_sender.h"

#include <algorithm>
#include <utility>

#include "transfer/ymodem_header.h"

namespace comterm {
namespace {

constexpr int kCancelBytes = 10;
constexpr char kBackspace = 0x08;

}  // namespace

std::uint32_t FileSender::Remaining(std::uint32_t since, std::uint32_t span, std::uint32_t now) {
  const std::uint32_t elapsed = now - since;
  return elapsed >= span ? 0 : span - elapsed;
}

FileSender::FileSender(TransferProtocol protocol, std::string_view path, std::string content,
                       std::uint32_t now)
    : protocol_(protocol), content_(std::move(content)), start_(now) {
  progress_.total = content_.size();
  if (protocol_ == TransferProtocol::kYmodem) {
    header_ = YmodemHeaderPayload(path, content_.size());
  }
}

TransferStatus FileSender::Status() const {
  if (phase_ == Phase::kFinished) return TransferStatus::kFinished;
  if (phase_ == Phase::kFailed) return TransferStatus::kFailed;
  return TransferStatus::kRunning;
}

SenderOutput FileSender::Receive(std::string_view bytes, std::uint32_t now) {
  SenderOutput out;
  ActOnQuietRequest(now, out);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (Status() != TransferStatus::kRunning) {
      out.shown.append(bytes.substr(i));
      break;
    }
    Take(bytes[i], now, out);
  }
  return out;
}

SenderOutput FileSender::Tick(std::uint32_t now) {
  SenderOutput out;
  ActOnQuietRequest(now, out);
  switch (phase_) {
    case Phase::kAwaitRequest:
      if (held_requests_.empty() && Remaining(start_, kRequestWaitUs, now) == 0) {
        Fail("the receiver did not ask for the file within 60 s");
      }
      break;
    case Phase::kTurnaround:
      if (Remaining(acked_at_, turnaround_us_, now) == 0) Send(next_step_, now, out);
      break;
    case Phase::kAwaitAnswer:
    case Phase::kAwaitNextRequest:
      if (Remaining(last_activity_, AnswerWaitUs(), now) == 0) {
        Silent(now, out);
      } else if (garbled_ && Remaining(last_receive_, kGarbleQuietUs, now) == 0) {
        Resend(true, now, out);
      }
      break;
    case Phase::kFinished:
    case Phase::kFailed:
      break;
  }
  return out;
}

SenderOutput FileSender::Cancel() {
  SenderOutput out;
  if (Status() != TransferStatus::kRunning) return out;
  out.send.append(kCancelBytes, kCan);
  out.send.append(kCancelBytes, kBackspace);
  Fail("cancelled");
  return out;
}

std::uint32_t FileSender::MicrosecondsUntilDue(std::uint32_t now) const {
  if (Status() == TransferStatus::kRunning && !held_requests_.empty()) {
    return Remaining(last_receive_, kRequestQuietUs, now);
  }
  switch (phase_) {
    case Phase::kAwaitRequest:
      return Remaining(start_, kRequestWaitUs, now);
    case Phase::kTurnaround:
      return Remaining(acked_at_, turnaround_us_, now);
    case Phase::kAwaitAnswer:
    case Phase::kAwaitNextRequest: {
      const std::uint32_t silence = Remaining(last_activity_, AnswerWaitUs(), now);
      if (!garbled_) return silence;
      return std::min(silence, Remaining(last_receive_, kGarbleQuietUs, now));
    }
    case Phase::kFinished:
    case Phase::kFailed:
      break;
  }
  return kNothingDue;
}

void FileSender::Send(Step step, std::uint32_t now, SenderOutput& out) {
  step_ = step;
  frame_ = Frame();
  tries_ = 1;
  first_frame_ = false;
  garbled_ = false;
  phase_ = Phase::kAwaitAnswer;
  last_activity_ = now;
  out.send += frame_;
}

void FileSender::Resend(bool count_retry, std::uint32_t now, SenderOutput& out) {
  garbled_ = false;
  if (tries_ >= kMaxTries) {
    Fail("the receiver refused a block 10 times");
    return;
  }
  ++tries_;
  if (count_retry) ++progress_.retries;
  last_activity_ = now;
  out.send += frame_;
}

void FileSender::LengthenTurnaround() {
  turnaround_us_ = std::min(turnaround_us_ * kTurnaroundGrowth, kLongestTurnaroundUs);
}

bool FileSender::AwaitingBatchEndAck() const {
  return phase_ == Phase::kAwaitAnswer && step_ == Step::kBatchEnd;
}

bool FileSender::AwaitingEotAck() const {
  return phase_ == Phase::kAwaitAnswer && step_ == Step::kEot;
}

std::uint32_t FileSender::AnswerWaitUs() const {
  if (AwaitingBatchEndAck()) return kBatchEndWaitUs;
  return AwaitingEotAck() ? kEotWaitUs : kAnswerWaitUs;
}

// lrzsz's receivers empty their output just after their last ACK and exit, which on a
// pseudo-terminal often loses that ACK. After YMODEM's EOT was acknowledged the file is
// complete, so a silent end of the batch is still success. An EOT that goes unanswered
// is sent once more; when that gets no word either, every data block was still
// acknowledged, so the transfer ends as sent, with a note that its end was not confirmed
// (rx empties its output as it exits, which on a pseudo-terminal loses its last ACK in
// about two runs of five).
void FileSender::Silent(std::uint32_t now, SenderOutput& out) {
  if (AwaitingBatchEndAck()) {
    phase_ = Phase::kFinished;
  } else if (AwaitingEotAck() && tries_ < kEotTries) {
    Resend(false, now, out);
  } else if (AwaitingEotAck()) {
    phase_ = Phase::kFinished;
    note_ = "the receiver did not acknowledge the end of the file";
  } else if (phase_ == Phase::kAwaitAnswer && tries_ < kMaxTries) {
    SilentBlock(now, out);
  } else {
    Fail("the receiver stopped answering");
  }
}

// A block can vanish without a word: the receiver emptied its input after its ACK only
// once the block had arrived (a busy machine), or the ACK itself was lost. The receiver's
// own time-out asks for the block again, but not always within our wait (lrzsz's rb
// waits 13 s at every 128th block), so it goes again as a refused block would.
void FileSender::SilentBlock(std::uint32_t now, SenderOutput& out) {
  if (step_ == Step::kData && !first_frame_ && tries_ == 1) LengthenTurnaround();
  Resend(true, now, out);
}

void FileSender::Fail(std::string reason) {
  phase_ = Phase::kFailed;
  reason_ = std::move(reason);
}

}  // namespace comterm
