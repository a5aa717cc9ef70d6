// The key step: typed keys translated by the output map, echoed unless --no-echo or --vt,
// and sent, paced when delays are asked for.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/held_write_keys.h"
#include "app/output_map.h"
#include "app/send_pacer.h"
#include "app/terminal_settings.h"

namespace comterm {

class CommApi;
class ReceivedDisplay;
class TBlockSerial;

class KeyOutput {
 public:
  /// The echo is shown on the rows of `display`, which is told of it.
  KeyOutput(const TerminalSettings& settings, CommApi& comm, ReceivedDisplay& display,
            KeyLayer& layer);

  /// Sends typed key codes (Escape excluded), or holds them when a pause is running.
  void Send(std::string_view keys, TBlockSerial& port);
  /// Sends the keys `typed` kept while the port was opened, after telling of those it
  /// could not keep.
  void SendTypedBefore(HeldWriteKeys& typed, TBlockSerial& port);
  /// Sends the held keys whose pause is over.
  void SendDue(TBlockSerial& port);
  /// Milliseconds until a held key is due (SendPacer::kNothingDue when none is held):
  /// the receive wait ends by then.
  std::int32_t MillisecondsUntilDue() { return pacer_.MillisecondsUntilDue(); }
  /// True once the stop key was typed while a write was held: nothing more is sent and
  /// the session ends.
  bool StopTyped() const { return held_keys_.StopTyped(); }
  /// True while the keys sent are shown.
  bool Echo() const { return echo_; }
  /// Shows the keys sent from now on, or not.
  void SetEcho(bool echo) { echo_ = echo; }

 private:
  /// Translates, echoes what is sent, then sends it; keys typed while the write was held
  /// are sent after it.
  void Transmit(std::string_view keys, TBlockSerial& port);
  /// One write of `keys`, watching the keyboard while the line holds it.
  void TransmitOnce(std::string_view keys, TBlockSerial& port);

  CommApi& comm_;
  OutputMap map_;
  bool echo_;
  ReceivedDisplay& display_;
  SendPacer pacer_;
  HeldWriteKeys held_keys_;
};

}  // namespace comterm
