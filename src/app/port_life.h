// The life of the relay's port: opening and configuring it, telling when its device is
// gone, waiting for it to come back and taking it up again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace comterm {

class CommApi;
class HeldWriteKeys;
class KeyLayer;
class TBlockSerial;
struct TerminalSettings;

/// The port after a pass, and so what the relay does next.
enum class PortState {
  kUnchanged,    ///< the port is as it was: go on
  kReconnected,  ///< the device was lost and is back, configured anew: go on from a fresh start
  kAbandoned,    ///< Escape was typed while the device was away: the run ends
};

/// The name the port is opened by: the device name, else "COM<port number>".
std::string NameToOpen(const TerminalSettings& settings);

/// The port as the opening line and the connection lines name it: "com=3" or
/// "device=/dev/ttyUSB0".
std::string PortField(const TerminalSettings& settings);

/// Drives one port object through the relay's run.
class PortLife {
 public:
  PortLife(CommApi& comm, const TerminalSettings& settings, TBlockSerial& port)
      : comm_(comm), settings_(settings), port_(port) {}

  /// Opens the port and applies the settings; a myAVR board is then switched to data
  /// mode. Keys typed while the port opens (a network port connects) go to `typed`,
  /// which keeps them for after; false when the stop key was among them and the opening
  /// was given up. A port that does not open or refuses its settings raises
  /// EDorvaneError.
  bool Open(HeldWriteKeys& typed);
  /// Called after the transfers of a pass. When the device is gone the port is closed
  /// and the loss reported; with NoReconnect that raises EDorvaneError, otherwise the
  /// port is reopened once the device returns, or the wait ends when `keys` says a key
  /// typed meanwhile ends the session.
  PortState AfterPass(KeyLayer& keys);
  /// True while a myAVR board in data mode is present: the closing steps switch it back.
  bool DataModeSent() const { return data_mode_sent_; }

 private:
  /// DTR and RTS as the command line asks, from the moment the port opens: a reopened
  /// port starts from them again, whatever the commands did before.
  void TakeLineLevels();
  /// Configure with the settings of the command line.
  void ApplySettings();
  /// In myAVR mode: the data-mode line and command.
  void SwitchToDataMode();
  /// Waits for the device, trying to open it every so often; false when a key typed
  /// meanwhile ends the session.
  bool AwaitReturn(KeyLayer& keys);
  /// One attempt to open and configure the port again, given up when a key typed
  /// meanwhile ends the session (`stopped` set); true when it is back.
  bool Reopen(KeyLayer& keys, bool* stopped);
  /// Opens and configures the port, `give_up` asked while it waits on the far end.
  void OpenWatched(std::function<bool()> give_up);

  CommApi& comm_;
  const TerminalSettings& settings_;
  TBlockSerial& port_;
  bool data_mode_sent_ = false;
};

}  // namespace comterm
