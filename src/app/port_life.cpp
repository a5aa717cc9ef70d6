#include "app/port_life.h"

#include <utility>

#include "app/held_write_keys.h"
#include "app/key_layer.h"
#include "app/myavr_commands.h"
#include "app/terminal_settings.h"
#include "console/keyboard.h"
#include "console/screen_output.h"
#include "console/screen_writer.h"
#include "runtime/format.h"
#include "serial/block_serial.h"
#include "serial/serial_errors.h"
#include "serial/ticks.h"

namespace comterm {
namespace {

// Opening a missing device costs one failed system call: four a second is well under
// one percent of a core, and a returning device is taken up within a quarter second.
constexpr std::uint32_t kRetryMs = 250;

std::string WithoutLineBreaks(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A port that did not open or refused its settings ends the run with one error line.
void RaiseIfFailed(const TBlockSerial& port) {
  if (port.LastErrorCode == 0) return;
  throw EDorvaneError(port.LastErrorCode, WithoutLineBreaks(port.LastErrorText));
}

// The system's text for a loss, as the end of a sentence of ours: no period, no line end.
std::string LossText(CommApi& comm, std::int32_t code) {
  std::string text = WithoutLineBreaks(TBlockSerial::GetErrorDesc(comm, code));
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

// Lines of ours begin on a row of their own, after whatever the line sent last. Output
// that is not a console cannot be asked where its cursor is, so it always gets a line end.
void StartLine() {
  EndWrite(ScreenOutput);
  if (!CursorAtLineStart()) EndLine(ScreenOutput);
}

void WriteLine(const std::string& text) {
  PutText(ScreenOutput, text);
  EndLine(ScreenOutput);
}

// While the device is away, keys go nowhere: neither shown nor kept, commands not run.
// Only a key that ends the session counts.
bool DropKeysUntilStop(KeyLayer& keys) {
  while (KeyAvailable()) {
    if (keys.Take(GetKey(), KeyInputEnded()).Meaning == KeyMeaning::kStop) return false;
  }
  return true;
}

}  // namespace

std::string NameToOpen(const TerminalSettings& settings) {
  if (!settings.DeviceName.empty()) return settings.DeviceName;
  return Format("COM%d", {settings.PortNumber});
}

std::string PortField(const TerminalSettings& settings) {
  return settings.DeviceName.empty() ? Format("com=%d", {settings.PortNumber})
                                     : Format("device=%s", {settings.DeviceName});
}

bool PortLife::Open(HeldWriteKeys& typed) {
  OpenWatched([&typed] { return typed.TakeTyped(); });
  if (typed.StopTyped()) return false;
  RaiseIfFailed(port_);
  SwitchToDataMode();
  return true;
}

void PortLife::OpenWatched(std::function<bool()> give_up) {
  TakeLineLevels();
  comm_.SetOpenWatch(OpenWatch{KeyboardWaitHandle(), std::move(give_up)});
  port_.OpenPort(NameToOpen(settings_));
  if (port_.PortOpen) ApplySettings();
  comm_.SetOpenWatch(OpenWatch{});
}

void PortLife::TakeLineLevels() {
  port_.DtrState = settings_.DtrOnOpen;
  port_.RtsState = settings_.RtsOnOpen;
}

void PortLife::ApplySettings() {
  port_.Configure(settings_.BaudRate, settings_.DataBits, settings_.ParityLetter,
                  settings_.StopBitsCode, settings_.SoftFlow, settings_.HardFlow);
}

void PortLife::SwitchToDataMode() {
  if (!settings_.MyAvrMode) return;
  WriteLine("MyAVR: switching to data mode");
  port_.WriteBlock(kDataModeCommand);
  data_mode_sent_ = true;
}

PortState PortLife::AfterPass(KeyLayer& keys) {
  const std::int32_t code = port_.DeviceLostCode;
  if (code == 0) return PortState::kUnchanged;
  // Sending, purging or draining a missing device could only fail, or hang.
  port_.AbandonPort();
  data_mode_sent_ = false;
  const std::string text = LossText(comm_, code);
  StartLine();
  if (settings_.NoReconnect) throw EDorvaneError(code, text);
  WriteLine("disconnected " + PortField(settings_) + ": " + text);
  if (!AwaitReturn(keys)) return PortState::kAbandoned;
  return PortState::kReconnected;
}

bool PortLife::AwaitReturn(KeyLayer& keys) {
  std::uint32_t last_try = MillisecondTick(comm_);
  for (;;) {
    const std::uint32_t waited = TickElapsed(last_try, MillisecondTick(comm_));
    if (waited < kRetryMs) {
      comm_.WaitForSingleObject(KeyboardWaitHandle(), kRetryMs - waited);
      if (!DropKeysUntilStop(keys)) return false;
      continue;
    }
    bool stopped = false;
    if (Reopen(keys, &stopped)) return true;
    if (stopped) return false;
    last_try = MillisecondTick(comm_);
  }
}

bool PortLife::Reopen(KeyLayer& keys, bool* stopped) {
  // Keys typed while connecting go nowhere, as while the device is away.
  OpenWatched([&keys, stopped] { return *stopped = *stopped || !DropKeysUntilStop(keys); });
  // Given up with the port open (its settings were being answered): it is closed with
  // the session.
  if (*stopped) return false;
  if (!port_.PortOpen) return false;
  // Gone again between the open and the settings: still away.
  if (port_.DeviceLostCode != 0) {
    port_.AbandonPort();
    return false;
  }
  RaiseIfFailed(port_);
  StartLine();
  WriteLine("reconnected " + PortField(settings_));
  // A myAVR board comes back in programming mode.
  SwitchToDataMode();
  return true;
}

}  // namespace comterm
