/*
 * Keeps the statistics command's figures in a record shared with a status handler set on the port,
 * so counting happens as the port reports and Summary only reads. Read and write reports add their
 * decimal counts, while each connect restarts the clock, so totals keep growing but the time shown
 * runs from the latest connect.
 */
#include "app/session_stats.h"

#include <cstdio>
#include <cstdlib>

#include "serial/block_serial.h"
#include "serial/ticks.h"

namespace comterm {
namespace {

std::string Count(std::uint64_t n) {
  return std::to_string(n);
}

// H:MM:SS.
std::string Duration(std::uint32_t ms) {
  // Truncated to whole seconds, hours never wrap: 3,725,500 ms gives 3725 s, shown as 1:02:05.
  const std::uint32_t seconds = ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%u:%02u:%02u", static_cast<unsigned>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return text;
}

}  // namespace

SessionStats::SessionStats(CommApi& comm, TBlockSerial& port)
    : comm_(comm), counts_(std::make_shared<Counts>()) {
  counts_->connected_at = MillisecondTick(comm);
  // The handler holds its own copy of the shared pointer, so the counts live as long as either
  // side does.
  port.OnStatus = [&comm, counts = counts_](TBlockSerial&, THookSerialReason reason,
                                            const std::string& value) {
    switch (reason) {
      case THookSerialReason::ReasonReadCount:
        counts->received += std::strtoull(value.c_str(), nullptr, 10);
        break;
      case THookSerialReason::ReasonWriteCount:
        counts->sent += std::strtoull(value.c_str(), nullptr, 10);
        break;
      case THookSerialReason::ReasonConnect:
        counts->connected_at = MillisecondTick(comm);
        break;
      default:
        break;
    }
  };
}

std::string SessionStats::Summary(const TBlockSerial& port) const {
  const LineErrorTally& e = port.LineErrors;
  const std::uint32_t connected = TickElapsed(counts_->connected_at, MillisecondTick(comm_));
  return "received " + Count(counts_->received) + " sent " + Count(counts_->sent) +
         " bytes, connected " + Duration(connected) + ", line errors: framing " + Count(e.Framing) +
         " parity " + Count(e.Parity) + " overrun " + Count(e.Overrun) + " overflow " +
         Count(e.Overflow) + " break " + Count(e.Breaks);
}

}  // namespace comterm
