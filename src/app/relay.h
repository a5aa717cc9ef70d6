// The terminal relay: states the settings, opens the port and relays both ways until
// Escape.
#pragma once

#include <cstdint>

namespace comterm {

class CommApi;
class ReceivedLog;
struct TerminalSettings;

/// One run of the relay over a serial driver, with the settings of the command line.
class TerminalRelay {
 public:
  /// `log`, when given, gets every received byte.
  TerminalRelay(CommApi& comm, const TerminalSettings& settings, ReceivedLog* log = nullptr)
      : comm_(comm), settings_(settings), log_(log) {}

  /// Runs the relay. Returns after Escape, with the port closed; an error leaves it as an
  /// exception, after the closing steps have run.
  void Run();
  /// The non-zero bytes received since the start or since a lost device returned; while
  /// it is 0 in STC mode the sync goes out.
  std::uint64_t ReceivedCount() const { return received_count_; }

 private:
  CommApi& comm_;
  const TerminalSettings& settings_;
  ReceivedLog* log_;
  std::uint64_t received_count_ = 0;
};

}  // namespace comterm
