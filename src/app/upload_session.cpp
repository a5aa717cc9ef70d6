#include "app/upload_session.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/received_display.h"
#include "app/received_log.h"
#include "app/terminal_settings.h"
#include "app/upload_file.h"
#include "console/keyboard.h"
#include "console/screen_output.h"
#include "console/screen_writer.h"
#include "driver/comm_api.h"
#include "runtime/exceptions.h"
#include "serial/block_serial.h"
#include "serial/ticks.h"

namespace comterm {
namespace {

constexpr std::uint8_t kEscapeKey = 27;
// A run of received bytes the engine takes at once: a 1K block's answer is one byte, so
// anything larger is text around the transfer.
constexpr std::size_t kLargestRun = 64 * 1024;
// A quiet line still gets its progress row redrawn (the rate falls) once a second.
constexpr std::uint32_t kWaitCapMs = 1000;
constexpr std::uint32_t kMicrosecondsPerMs = 1000;

void WriteLine(std::string_view text) {
  PutText(ScreenOutput, text);
  EndLine(ScreenOutput);
}

}  // namespace

UploadSession::UploadSession(CommApi& comm, const TerminalSettings& settings, ReceivedLog* log)
    : comm_(comm),
      log_(log),
      keys_from_console_(Keyboard.InputIsConsole),
      command_key_(settings.CommandKey) {
  if (settings.SendFileName.empty()) return;
  pending_ =
      Pending{settings.SendProtocol, settings.SendFileName, ReadFileToSend(settings.SendFileName)};
}

UploadSession::~UploadSession() = default;

void UploadSession::Start(TransferProtocol protocol, std::string path, std::string content,
                          bool fatal) {
  WriteLine("sending " + path + " with " + std::string(TransferProtocolName(protocol)) +
            ": waiting for the receiver, Escape cancels");
  sender_ =
      std::make_unique<FileSender>(protocol, path, std::move(content), MicrosecondTick(comm_));
  path_ = std::move(path);
  fatal_ = fatal;
  began_.reset();
  shown_after_.clear();
  throttle_ = RedrawThrottle();
  row_length_ = 0;
}

bool UploadSession::HasLine() {
  if (pending_) {
    Pending pending = std::move(*pending_);
    pending_.reset();
    Start(pending.protocol, std::move(pending.path), std::move(pending.content), true);
  }
  return sender_ != nullptr;
}

std::int32_t UploadSession::WaitTimeout() const {
  if (keys_from_console_ && KeyPending()) return 0;
  // Waits take whole milliseconds: the part of a millisecond left at the end (the pause
  // after an ACK is all of it) is waited out by looking at the line without blocking.
  const std::uint32_t due = sender_->MicrosecondsUntilDue(MicrosecondTick(comm_));
  return static_cast<std::int32_t>(std::min<std::uint32_t>(due / kMicrosecondsPerMs, kWaitCapMs));
}

void UploadSession::Pass(TBlockSerial& port, ReceivedDisplay& display) {
  // Piped input is not read while the transfer runs: it is sent after it.
  if (!keys_from_console_) port.ClearInputWaitHandle();
  const std::string_view run = port.ReadRun(WaitTimeout(), kLargestRun);
  const std::uint32_t now = MicrosecondTick(comm_);
  if (!run.empty()) {
    if (log_ != nullptr) log_->Write(run);
    Apply(sender_->Receive(run, now), port, display);
  }
  if (sender_->Status() == TransferStatus::kRunning) Apply(sender_->Tick(now), port, display);
  if (keys_from_console_) TakeKeys(port, display);
  if (sender_->Status() == TransferStatus::kRunning) {
    ShowProgress();
  } else {
    Finish(port, display);
  }
}

void UploadSession::Apply(const SenderOutput& out, TBlockSerial& port, ReceivedDisplay& display) {
  if (began_) {
    shown_after_ += out.shown;
  } else if (!out.shown.empty()) {
    display.Show(out.shown);
    EndWrite(ScreenOutput);
  }
  if (out.send.empty()) return;
  if (!began_) {
    began_ = MillisecondTick(comm_);
    // The progress row gets a row of its own.
    if (!CursorAtLineStart()) EndLine(ScreenOutput);
  }
  port.WriteText(out.send);
}

void UploadSession::TakeKeys(TBlockSerial& port, ReceivedDisplay& display) {
  while (sender_->Status() == TransferStatus::kRunning && KeyAvailable()) {
    const std::uint8_t key = GetKey();
    // A special key's second code (Alt+] gives 0 and 27) is never taken for a cancel.
    if (key == 0) {
      GetKey();
      continue;
    }
    if (key == kEscapeKey || (command_key_ != 0 && key == command_key_)) {
      Apply(sender_->Cancel(), port, display);
    }
  }
}

void UploadSession::ShowProgress() {
  if (!began_ || Console.PlainOutput) return;
  const std::uint32_t now = MillisecondTick(comm_);
  if (!throttle_.Due(now)) return;
  DrawRow(ProgressRow(path_, sender_->Progress(), now - *began_));
  EndWrite(ScreenOutput);
}

void UploadSession::DrawRow(const std::string& text) {
  // One cell short of the window's width, so that the row never wraps.
  const auto width =
      static_cast<std::size_t>(std::max(Console.OutputWindow.Right - Console.OutputWindow.Left, 1));
  std::string row = text.substr(0, width);
  const std::size_t length = row.size();
  if (row.size() < row_length_) row.append(row_length_ - row.size(), ' ');
  row_length_ = length;
  PutChar(ScreenOutput, '\r');
  PutText(ScreenOutput, row);
}

void UploadSession::ClearRow() {
  if (row_length_ == 0) return;
  DrawRow("");
  PutChar(ScreenOutput, '\r');
}

void UploadSession::Finish(TBlockSerial& port, ReceivedDisplay& display) {
  const std::unique_ptr<FileSender> sender = std::move(sender_);
  if (!keys_from_console_) port.SetInputWaitHandle(KeyboardWaitHandle());
  const std::uint32_t elapsed = began_ ? MillisecondTick(comm_) - *began_ : 0;
  const bool sent = sender->Status() == TransferStatus::kFinished;
  const std::string line = sent ? SentLine(path_, sender->Progress(), elapsed, sender->Note())
                                : StoppedLine(path_, sender->Progress(), sender->Reason());
  if (!sent && fatal_) {
    // The error line takes the place of the progress row.
    ClearRow();
    EndWrite(ScreenOutput);
    throw Exception(line);
  }
  // The final line is whole, however wide: it may take more than the progress row.
  ClearRow();
  PutText(ScreenOutput, line);
  EndLine(ScreenOutput);
  if (shown_after_.empty()) return;
  display.Show(shown_after_);
  EndWrite(ScreenOutput);
}

}  // namespace comterm
