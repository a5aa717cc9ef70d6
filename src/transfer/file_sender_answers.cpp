// How the sender takes each byte the receiver sends, and what it does on a quiet line.
#include "transfer/file_sender.h"

#include <algorithm>

namespace comterm {
namespace {

bool IsRequest(char byte) {
  return byte == kCrcRequest || byte == kNak;
}

}  // namespace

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
  if (held_requests_.empty() || Remaining(last_receive_, kRequestQuietUs, now) != 0) return;
  const char request = held_requests_.back();
  held_requests_.clear();
  switch (phase_) {
    case Phase::kAwaitRequest:
      if (request == kNak) check_ = BlockCheck::kChecksum;
      Send(FirstStep(), now, out);
      first_frame_ = true;
      break;
    case Phase::kAwaitAnswer:
      // A data block sent after the pause that follows an ACK was refused at once.
      if (step_ == Step::kData && !first_frame_ && tries_ == 1) LengthenTurnaround();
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
      acked_at_ = now;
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

}  // namespace comterm
