// The terminal's settings, filled from the command line and read by the relay.
#pragma once

#include <cstdint>
#include <string>

#include "app/input_map.h"
#include "app/output_map.h"
#include "app/timestamp_prefix.h"
#include "transfer/file_sender.h"

namespace comterm {

struct TerminalSettings {
  std::int32_t PortNumber = 1;
  std::int32_t BaudRate = 19200;
  bool MyAvrMode = false;
  bool StcMode = false;
  std::int32_t DataBits = 8;
  char ParityLetter = 'N';
  std::int32_t StopBitsCode = 0;
  bool HexMode = false;
  bool SoftFlow = false;
  bool HardFlow = false;
  /// Device opened instead of COM<PortNumber> when not empty (--device=NAME).
  std::string DeviceName;
  /// A lost device ends the run instead of being waited for (--no-reconnect).
  bool NoReconnect = false;
  /// Prefix of received lines or bursts (--timestamps[=FORMAT]); None: no prefix.
  TimestampFormat Timestamps = TimestampFormat::None;
  /// File every received byte is appended to (--log=FILE); empty: no log.
  std::string LogFileName;
  /// Pause after each key sent, ms (--char-delay=MS).
  std::int32_t CharDelay = 0;
  /// Further pause after each Enter sent, ms (--line-delay=MS).
  std::int32_t LineDelay = 0;
  /// Typed keys are sent but not shown (--no-echo).
  bool NoEcho = false;
  /// How received line ends are shown (--imap=NAMES).
  InputMap ReceiveMap;
  /// What is sent for Enter (--omap=NAMES).
  OutputMap SendMap;
  /// Terminal mode: received bytes shown as a VT terminal shows them, filtered, and keys
  /// sent as the user's terminal sends them, without echo (--vt).
  bool VtMode = false;
  /// File sent as soon as the port is open (--send=FILE); empty: none.
  std::string SendFileName;
  /// Protocol of --send; the command key's x sends XMODEM with 128-byte blocks when it
  /// is kXmodem, else XMODEM-1K (--protocol=NAME).
  TransferProtocol SendProtocol = TransferProtocol::kYmodem;
  /// The command key's code, Ctrl+letter (--command-key=LETTER); 0: none.
  std::uint8_t CommandKey = 0;
  /// DTR's level from the moment the port opens, and after every reconnect (--dtr=0|1).
  bool DtrOnOpen = true;
  /// RTS's level the same way (--rts=0|1); refused with HardFlow, whose RTS it is.
  bool RtsOnOpen = true;
  /// How long the pulse commands hold a line inverted, ms (--pulse-ms=N).
  std::int32_t PulseMs = 100;
};

/// The one settings record of the process: the entry point hands it to the application,
/// which fills it from the command line and runs the relay with it.
extern TerminalSettings Settings;

}  // namespace comterm
