// The session's figures for the statistics command: bytes received and sent, line errors
// and the time since the port opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace comterm {

class CommApi;
class TBlockSerial;

/// Counts a port's transfers through its status reports.
class SessionStats {
 public:
  /// Takes the port's status reports from now on: call before the port opens.
  SessionStats(CommApi& comm, TBlockSerial& port);

  /// "received N bytes, sent N bytes, connected H:MM:SS, line errors: framing N, parity N,
  /// overrun N, overflow N, breaks N".
  std::string Summary(const TBlockSerial& port) const;

 private:
  /// What the port's status handler counts; shared with it, so that neither outlives the
  /// other's data whichever is destroyed first.
  struct Counts {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    std::uint32_t connected_at = 0;
  };

  CommApi& comm_;
  std::shared_ptr<Counts> counts_;
};

}  // namespace comterm
