/*
 * Implements the line commands on the session's port; each returns an empty string and reports its
 * outcome through WriteCommandAnswer. Modem-line commands first read the modem status, which both
 * shows that the port has lines and fills ModemStatus. RTS commands are refused while hardware
 * flow control is set. ChangeBaudRate reads digits on a prompt row and restores the old rate when
 * the port reports an error.
 */
#include "app/line_commands.h"

#include <optional>

#include "app/own_line.h"
#include "app/prompt_row.h"
#include "app/terminal_settings.h"
#include "runtime/exceptions.h"
#include "runtime/format.h"
#include "runtime/int_convert.h"
#include "serial/block_serial.h"

namespace comterm {
namespace {

// The break length; SendLineBreak's answer text states the same 250 ms.
constexpr std::int32_t kBreakMs = 250;
// Ten digits hold every rate a 32-bit value can.
constexpr std::size_t kLongestRate = 10;

// The port's error text as the end of an answer: without the system's line break.
std::string ErrorText(const TBlockSerial& port) {
  std::string text = port.LastErrorText;
  // Strips every trailing CR, LF and period, so "Access denied.\r\n" becomes "Access denied" and
  // fits inside a longer answer.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
    text.pop_back();
  return text;
}

// A port without modem lines (a network stream) fails the status read: the command says
// so and does nothing else.
bool HasLines(TBlockSerial& port) {
  port.ReadModemStatus();
  // Any nonzero error code from the status read counts as no lines.
  if (port.LastErrorCode == 0) return true;
  WriteCommandAnswer("no modem lines: " + ErrorText(port));
  return false;
}

bool RtsIsFree(const SessionContext& session) {
  if (!session.settings.HardFlow) return true;
  WriteCommandAnswer("RTS belongs to the hardware flow control (--hardflow)");
  return false;
}

std::string Level(const char* line, bool on) {
  return std::string(line) + (on ? "=1" : "=0");
}

// Holds a line at the other level for the pulse length, then puts it back.
void Pulse(SessionContext& session, void (TBlockSerial::*set)(bool), bool level, const char* line) {
  (session.port.*set)(!level);
  // With DtrState 1 and PulseMs 100, DTR goes to 0 for 100 ms and then back to 1; the stored state
  // never changes.
  session.comm.Sleep(static_cast<std::uint32_t>(session.settings.PulseMs));
  (session.port.*set)(level);
  WriteCommandAnswer(
      Format("%s pulsed to %d for %d ms", {line, int{!level}, session.settings.PulseMs}));
}

void Reconfigure(SessionContext& session, std::int32_t baud) {
  const TerminalSettings& s = session.settings;
  session.port.Configure(baud, s.DataBits, s.ParityLetter, s.StopBitsCode, s.SoftFlow, s.HardFlow);
}

// The rate typed, or none when it is no number a port could take.
std::optional<std::int32_t> RateOf(const std::string& typed) {
  try {
    // A conversion error and a value of 0 both give none.
    const std::int32_t rate = StrToInt(typed);
    if (rate > 0) return rate;
  } catch (const EConvertError&) {
  }
  return std::nullopt;
}

}  // namespace

std::string SendLineBreak(SessionContext& session) {
  if (!HasLines(session.port)) return {};
  session.port.SendBreak(kBreakMs);
  WriteCommandAnswer(session.port.LastErrorCode == 0 ? "break sent (250 ms)"
                                                     : "break: " + ErrorText(session.port));
  return {};
}

std::string ToggleDtr(SessionContext& session) {
  if (!HasLines(session.port)) return {};
  // DtrState holds the level asked for; the answer reports that level, not one read back from the
  // port.
  session.port.DtrState = !session.port.DtrState;
  session.port.SetDtrLine(session.port.DtrState);
  WriteCommandAnswer(Level("DTR", session.port.DtrState));
  return {};
}

std::string ToggleRts(SessionContext& session) {
  if (!RtsIsFree(session) || !HasLines(session.port)) return {};
  session.port.RtsState = !session.port.RtsState;
  session.port.SetRtsLine(session.port.RtsState);
  WriteCommandAnswer(Level("RTS", session.port.RtsState));
  return {};
}

std::string PulseDtr(SessionContext& session) {
  if (HasLines(session.port))
    Pulse(session, &TBlockSerial::SetDtrLine, session.port.DtrState, "DTR");
  return {};
}

std::string PulseRts(SessionContext& session) {
  if (RtsIsFree(session) && HasLines(session.port))
    Pulse(session, &TBlockSerial::SetRtsLine, session.port.RtsState, "RTS");
  return {};
}

std::string ShowModemLines(SessionContext& session) {
  if (!HasLines(session.port)) return {};
  // DTR and RTS are the stored levels; the other four are bits of ModemStatus, filled by the
  // status read in HasLines.
  const std::uint32_t status = session.port.ModemStatus;
  const auto on = [&](std::uint32_t bit) { return int{(status & bit) != 0}; };
  WriteCommandAnswer(Format("DTR=%d RTS=%d CTS=%d DSR=%d DCD=%d RI=%d",
                            {int{session.port.DtrState}, int{session.port.RtsState}, on(kMsCtsOn),
                             on(kMsDsrOn), on(kMsRlsdOn), on(kMsRingOn)}));
  return {};
}

std::string ChangeBaudRate(SessionContext& session) {
  const std::optional<std::string> typed =
      PromptRow(session.comm, "baud rate: ", DigitKey, kLongestRate).Read();
  // A cancelled prompt and an empty entry both keep the rate.
  if (!typed || typed->empty()) {
    WriteCommandAnswer("baud rate unchanged");
    return {};
  }
  const std::optional<std::int32_t> rate = RateOf(*typed);
  if (!rate) {
    WriteCommandAnswer(*typed + " is not a baud rate");
    return {};
  }
  const auto old = static_cast<std::int32_t>(session.port.Dcb.BaudRate);
  Reconfigure(session, *rate);
  if (session.port.LastErrorCode == 0) {
    WriteCommandAnswer(Format("baud=%d", {*rate}));
    return {};
  }
  // Taken before the second Reconfigure, which sets the port's error state anew; with 9600 in use
  // and 7 refused, the answer reads "baud rate 7 refused: ...; still 9600".
  const std::string refusal = ErrorText(session.port);
  Reconfigure(session, old);
  WriteCommandAnswer(Format("baud rate %d refused: %s; still %d", {*rate, refusal, old}));
  return {};
}

}  // namespace comterm
