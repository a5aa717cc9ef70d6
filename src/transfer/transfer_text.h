// The texts a transfer shows: the progress row while it runs and the line at its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/file_sender.h"

namespace comterm {

/// The progress row: "FILE: N of M bytes (P%), R kB/s, m:ss left, K retries". The rate is
/// over the `elapsed_ms` since the transfer began (1 kB = 1000 bytes); the time left is
/// "?:??" until a first block went through.
std::string ProgressRow(std::string_view file, const TransferProgress& progress,
                        std::uint32_t elapsed_ms);

/// The line after a finished transfer: "sent FILE: N bytes in T s (R kB/s), K retries",
/// FILE as the user gave it; the engine's note, when there is one, follows after ", ".
std::string SentLine(std::string_view file, const TransferProgress& progress,
                     std::uint32_t elapsed_ms, std::string_view note = {});

/// The line after a failed transfer:
/// "sending FILE stopped: REASON, N of M bytes sent, K retries".
std::string StoppedLine(std::string_view file, const TransferProgress& progress,
                        std::string_view reason);

/// Lets the progress row be redrawn at most once per interval (ten times a second).
class RedrawThrottle {
 public:
  /// At most one redraw per `interval_ms`.
  explicit RedrawThrottle(std::uint32_t interval_ms = 100) : interval_ms_(interval_ms) {}
  /// True, and the interval starts again, when the first redraw or a whole interval since
  /// the last one has come at `now`.
  bool Due(std::uint32_t now);

 private:
  std::uint32_t interval_ms_;
  std::uint32_t last_ = 0;
  bool drawn_ = false;
};

}  // namespace comterm
