#include "app/key_output.h"

#include <algorithm>
#include <string>

#include "app/received_display.h"
#include "console/keyboard.h"
#include "console/screen_output.h"
#include "console/screen_writer.h"
#include "driver/comm_api.h"
#include "runtime/format.h"
#include "serial/block_serial.h"

namespace comterm {
namespace {

// Keys a write could not hand to the line (it was not draining and the write guard gave
// up) are lost; the user is told how many, on a line of its own.
void ReportKeysDropped(std::size_t count, ReceivedDisplay& display) {
  EndWrite(ScreenOutput);
  if (!CursorAtLineStart()) EndLine(ScreenOutput);
  PutText(ScreenOutput, Format("[comterm] line not draining: %d keys dropped",
                               {static_cast<std::int64_t>(count)}));
  EndLine(ScreenOutput);
  display.OtherTextShown();
}

}  // namespace

KeyOutput::KeyOutput(const TerminalSettings& settings, CommApi& comm, ReceivedDisplay& display,
                     KeyLayer& layer)
    : comm_(comm),
      map_(settings.SendMap),
      // A device that speaks VT echoes for itself.
      echo_(!settings.NoEcho && !settings.VtMode),
      display_(display),
      pacer_(comm, settings.CharDelay, settings.LineDelay),
      held_keys_(layer) {}

void KeyOutput::Send(std::string_view keys, TBlockSerial& port) {
  if (!pacer_.Active()) {
    Transmit(keys, port);
    return;
  }
  pacer_.Hold(keys);
  SendDue(port);
}

void KeyOutput::SendTypedBefore(HeldWriteKeys& typed, TBlockSerial& port) {
  if (const std::size_t dropped = typed.TakeDropped(); dropped != 0) {
    ReportKeysDropped(dropped, display_);
  }
  const std::string kept = typed.TakeKept();
  if (!kept.empty()) Send(kept, port);
}

void KeyOutput::SendDue(TBlockSerial& port) {
  while (const std::optional<char> key = pacer_.TakeDue())
    Transmit(std::string_view(&*key, 1), port);
}

void KeyOutput::Transmit(std::string_view keys, TBlockSerial& port) {
  TransmitOnce(keys, port);
  for (std::string kept = held_keys_.TakeKept(); !kept.empty() && !StopTyped();
       kept = held_keys_.TakeKept()) {
    if (pacer_.Active()) {
      pacer_.Hold(kept);
      return;
    }
    TransmitOnce(kept, port);
  }
}

void KeyOutput::TransmitOnce(std::string_view keys, TBlockSerial& port) {
  if (StopTyped()) return;
  const std::string sent = ApplyOutputMap(map_, keys);
  // A write held by the line waits on the keyboard too: keys already decoded must end it.
  EndKeyPass();
  port.SetWriteInputHandler([this] { return held_keys_.TakeTyped(); });
  const std::int32_t written =
      port.WriteBuffer(sent.data(), static_cast<std::int32_t>(sent.size()));
  port.SetWriteInputHandler({});
  // The line first, the echo right after: a key reaches the device without waiting for
  // the console.
  if (echo_) {
    PutText(ScreenOutput, sent);
    EndWrite(ScreenOutput);
    display_.OtherTextShown();
  }
  std::size_t dropped = held_keys_.TakeDropped();
  const auto taken = static_cast<std::size_t>(std::max(written, 0));
  // A lost device is the port's life to report; any other failure lost these keys.
  if (taken < sent.size() && port.LastErrorCode != 0 &&
      !comm_.IsDeviceLost(static_cast<std::uint32_t>(port.LastErrorCode))) {
    dropped += sent.size() - taken;
  }
  if (dropped != 0) ReportKeysDropped(dropped, display_);
}

}  // namespace comterm
