#include "transfer/file_sender.h"

#include <algorithm>
#include <utility>

#include "transfer/ymodem_header.h"

namespace comterm {
namespace {

constexpr std::size_t kShortBlock = 128;
constexpr std::size_t kLongBlock = 1024;
constexpr int kCancelBytes = 10;
constexpr char kBackspace = 0x08;

bool IsRequest(char byte) {
  return byte == kCrcRequest || byte == kNak;
}

std::uint32_t Remaining(std::uint32_t since, std::uint32_t span, std::uint32_t now) {
  const std::uint32_t elapsed = now - since;
  return elapsed >= span ? 0 : span - elapsed;
}

}  // namespace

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
      if (held_requests_.empty() && Remaining(start_, kRequestWaitMs, now) == 0) {
        Fail("the receiver did not ask for the file within 60 s");
      }
      break;
    case Phase::kTurnaround:
      if (Remaining(last_activity_, kTurnaroundMs, now) == 0) Send(next_step_, now, out);
      break;
    case Phase::kAwaitAnswer:
    case Phase::kAwaitNextRequest:
      if (Remaining(last_activity_, kAnswerWaitMs, now) == 0) {
        // Some receivers (lrzsz's rx) empty their output just after the last ACK, which can
        // lose it: the data were all acknowledged, only the end was not.
        const bool at_end = phase_ == Phase::kAwaitAnswer && step_ == Step::kEot;
        Fail(at_end ? "the receiver did not acknowledge the end of the file"
                    : "the receiver stopped answering");
      } else if (garbled_ && Remaining(last_receive_, kGarbleQuietMs, now) == 0) {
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

std::uint32_t FileSender::MillisecondsUntilDue(std::uint32_t now) const {
  if (Status() == TransferStatus::kRunning && !held_requests_.empty()) {
    return Remaining(last_receive_, kRequestQuietMs, now);
  }
  switch (phase_) {
    case Phase::kAwaitRequest:
      return Remaining(start_, kRequestWaitMs, now);
    case Phase::kTurnaround:
      return Remaining(last_activity_, kTurnaroundMs, now);
    case Phase::kAwaitAnswer:
    case Phase::kAwaitNextRequest: {
      const std::uint32_t silence = Remaining(last_activity_, kAnswerWaitMs, now);
      if (!garbled_) return silence;
      return std::min(silence, Remaining(last_receive_, kGarbleQuietMs, now));
    }
    case Phase::kFinished:
    case Phase::kFailed:
      break;
  }
  return kNothingDue;
}

void FileSender::Take(char byte, std::uint32_t now, SenderOutput& out) {
  const bool cancelled = previous_can_ && byte == kCan;
  previous_can_ = byte == kCan;
  last_receive_ = now;
  last_activity_ = now;
  if (cancelled) {
    Fail("cancelled by the receiver");
    return;
  }
  switch (phase_) {
    case Phase::kAwaitRequest:
      TakeBeforeRequest(byte, out);
      break;
    case Phase::kAwaitAnswer:
      TakeAnswer(byte, now);
      break;
    case Phase::kAwaitNextRequest:
      TakeNextRequest(byte);
      break;
    case Phase::kTurnaround:
    case Phase::kFinished:
    case Phase::kFailed:
      break;
  }
}

// Request bytes are held until the line goes quiet; anything else arriving meanwhile shows
// they were text, and they are shown with it.
void FileSender::TakeBeforeRequest(char byte, SenderOutput& out) {
  if (IsRequest(byte)) {
    held_requests_ += byte;
    return;
  }
  out.shown += held_requests_;
  out.shown += byte;
  held_requests_.clear();
}

// Receivers empty their input right after they send a request, so the answer waits until
// the line has been quiet; requests queued meanwhile ask for the same thing.
void FileSender::ActOnQuietRequest(std::uint32_t now, SenderOutput& out) {
  if (held_requests_.empty() || Remaining(last_receive_, kRequestQuietMs, now) != 0) return;
  const char request = held_requests_.back();
  held_requests_.clear();
  switch (phase_) {
    case Phase::kAwaitRequest:
      if (request == kNak) check_ = BlockCheck::kChecksum;
      Send(FirstStep(), now, out);
      first_frame_ = true;
      break;
    case Phase::kAwaitAnswer:
      // Receivers answer the first EOT with NAK by design: the second EOT is no retry.
      Resend(!(step_ == Step::kEot && tries_ == 1), now, out);
      break;
    case Phase::kAwaitNextRequest:
      Send(next_step_, now, out);
      first_frame_ = true;
      break;
    case Phase::kTurnaround:
    case Phase::kFinished:
    case Phase::kFailed:
      break;
  }
}

void FileSender::TakeAnswer(char byte, std::uint32_t now) {
  if (byte == kAck) {
    held_requests_.clear();
    garbled_ = false;
    Acknowledged(now);
  } else if (byte == kNak || (first_frame_ && byte == kCrcRequest)) {
    // A NAK, or the request repeated: the frame that answered the request did not arrive.
    held_requests_ += byte;
  } else {
    garbled_ = true;
  }
}

void FileSender::TakeNextRequest(char byte) {
  if (IsRequest(byte)) held_requests_ += byte;
}

void FileSender::Acknowledged(std::uint32_t now) {
  switch (step_) {
    case Step::kHeader:
      next_step_ = content_.empty() ? Step::kEot : Step::kData;
      phase_ = Phase::kAwaitNextRequest;
      break;
    case Step::kData:
      offset_ = std::min<std::uint64_t>(offset_ + DataBlockSize(), content_.size());
      progress_.sent = offset_;
      ++number_;
      next_step_ = StepAfterData();
      phase_ = Phase::kTurnaround;
      last_activity_ = now;
      break;
    case Step::kEot:
      if (protocol_ == TransferProtocol::kYmodem) {
        next_step_ = Step::kBatchEnd;
        phase_ = Phase::kAwaitNextRequest;
      } else {
        phase_ = Phase::kFinished;
      }
      break;
    case Step::kBatchEnd:
      phase_ = Phase::kFinished;
      break;
  }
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

void FileSender::Fail(std::string reason) {
  phase_ = Phase::kFailed;
  reason_ = std::move(reason);
}

FileSender::Step FileSender::FirstStep() const {
  if (protocol_ == TransferProtocol::kYmodem) return Step::kHeader;
  return StepAfterData();
}

FileSender::Step FileSender::StepAfterData() const {
  return offset_ < content_.size() ? Step::kData : Step::kEot;
}

std::string FileSender::Frame() const {
  switch (step_) {
    case Step::kHeader: {
      const std::size_t size = header_.size() <= kShortBlock ? kShortBlock : kLongBlock;
      return FrameBlock(0, header_, size, kHeaderPad, check_);
    }
    case Step::kData:
      return DataFrame();
    case Step::kEot:
      return std::string(1, kEot);
    case Step::kBatchEnd:
      break;
  }
  return FrameBlock(0, {}, kShortBlock, kHeaderPad, check_);
}

std::string FileSender::DataFrame() const {
  const std::size_t size = DataBlockSize();
  const std::string_view payload = std::string_view(content_).substr(offset_, size);
  return FrameBlock(number_, payload, size, kDataPad, check_);
}

// Checksum receivers get 128-byte blocks whatever the protocol: one that asks with NAK is
// an original XMODEM receiver, which may not know STX.
std::size_t FileSender::DataBlockSize() const {
  if (protocol_ == TransferProtocol::kXmodem || check_ == BlockCheck::kChecksum) {
    return kShortBlock;
  }
  return content_.size() - offset_ <= kShortBlock ? kShortBlock : kLongBlock;
}

}  // namespace comterm
