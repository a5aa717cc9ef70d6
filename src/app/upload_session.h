// A file transfer inside the session: while it runs, the relay hands it the line. It
// feeds the received bytes to the protocol engine, writes the engine's bytes to the
// port, takes Escape or the command key as a cancel, keeps the progress row and writes the final
// line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "transfer/file_sender.h"
#include "transfer/transfer_text.h"

namespace comterm {

class CommApi;
class ReceivedDisplay;
class ReceivedLog;
class TBlockSerial;
struct TerminalSettings;

class UploadSession {
 public:
  /// Reads the file of --send, when one is given, so that one that cannot be read ends
  /// the run before the port is opened; its transfer then begins at the first pass.
  UploadSession(CommApi& comm, const TerminalSettings& settings, ReceivedLog* log);
  ~UploadSession();
  UploadSession(const UploadSession&) = delete;
  UploadSession& operator=(const UploadSession&) = delete;

  /// Starts sending `path`, whose bytes are `content`, with `protocol`. `fatal`: a failed
  /// transfer raises Exception with its final line, which ends the session.
  void Start(TransferProtocol protocol, std::string path, std::string content, bool fatal);
  /// True while a transfer has the line. The transfer of --send begins at the first
  /// call, which the relay makes once the port is open.
  bool HasLine();
  /// One pass of the relay while a transfer runs: the receive wait (until the engine is
  /// due or a key is typed), the engine's answer, the keys, the progress row.
  void Pass(TBlockSerial& port, ReceivedDisplay& display);

 private:
  struct Pending {
    TransferProtocol protocol;
    std::string path;
    std::string content;
  };

  /// How long the receive wait may block.
  std::int32_t WaitTimeout() const;
  /// Writes the engine's bytes to the line and shows what it did not take: at once before
  /// the transfer began, after the final line once it has.
  void Apply(const SenderOutput& out, TBlockSerial& port, ReceivedDisplay& display);
  /// Escape or the command key cancels; other keys typed meanwhile are dropped, as the
  /// line is not theirs.
  void TakeKeys(TBlockSerial& port, ReceivedDisplay& display);
  /// Redraws the progress row when it is due.
  void ShowProgress();
  /// Writes `text` over the progress row, cut to the window's width.
  void DrawRow(const std::string& text);
  /// Blanks the progress row, if one was drawn, and returns to its start.
  void ClearRow();
  /// The final line, then what arrived after the end; the line and the keyboard go back
  /// to the relay. A failed transfer of --send raises its line instead.
  void Finish(TBlockSerial& port, ReceivedDisplay& display);

  CommApi& comm_;
  ReceivedLog* log_;
  bool keys_from_console_;
  std::uint8_t command_key_;
  std::optional<Pending> pending_;
  std::unique_ptr<FileSender> sender_;
  std::string path_;
  bool fatal_ = false;
  /// The tick of the first block sent; none while the receiver has not asked yet.
  std::optional<std::uint32_t> began_;
  /// Received bytes after the transfer's end, shown after the final line.
  std::string shown_after_;
  RedrawThrottle throttle_;
  /// Length of the text on the progress row, so that a shorter one blanks the rest.
  std::size_t row_length_ = 0;
};

}  // namespace comterm
