/*
 * Formats the progress row and the end-of-transfer lines from a TransferProgress and the elapsed
 * milliseconds, with integer arithmetic only; RedrawThrottle limits how often the row is redrawn.
 */
#include "transfer/transfer_text.h"

#include <algorithm>

namespace comterm {
namespace {

// Tenths as "12.3", free of the locale's decimal point.
std::string TenthsText(std::uint64_t tenths) {
  // 123 tenths give "12" + "." + "3", that is "12.3".
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// Bytes per millisecond are kB/s; the elapsed time is at least 1 ms.
std::string RateText(std::uint64_t bytes, std::uint32_t elapsed_ms) {
  // Tenths of bytes per millisecond: 5000 bytes in 2000 ms give 25, shown as "2.5 kB/s".
  return TenthsText(bytes * 10 / std::max<std::uint32_t>(elapsed_ms, 1)) + " kB/s";
}

std::string TimeLeftText(const TransferProgress& progress, std::uint32_t elapsed_ms) {
  if (progress.sent == 0) return "?:??";
  // The bytes left at the rate so far: 1000 of 4000 bytes in 2000 ms give 3000 * 2000 / 1000 /
  // 1000 = 6 s, shown as "0:06".
  const std::uint64_t seconds =
      (progress.total - progress.sent) * elapsed_ms / progress.sent / 1000;
  const std::uint64_t rest = seconds % 60;
  return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

std::string PercentText(const TransferProgress& progress) {
  // An empty file counts as complete, which also keeps the division below from dividing by zero.
  if (progress.total == 0) return "100%";
  return std::to_string(progress.sent * 100 / progress.total) + "%";
}

std::string RetriesText(const TransferProgress& progress) {
  return std::to_string(progress.retries) + " retries";
}

}  // namespace

std::string ProgressRow(std::string_view file, const TransferProgress& progress,
                        std::uint32_t elapsed_ms) {
  return std::string(file) + ": " + std::to_string(progress.sent) + " of " +
         std::to_string(progress.total) + " bytes (" + PercentText(progress) + "), " +
         RateText(progress.sent, elapsed_ms) + ", " + TimeLeftText(progress, elapsed_ms) +
         " left, " + RetriesText(progress);
}

std::string SentLine(std::string_view file, const TransferProgress& progress,
                     std::uint32_t elapsed_ms, std::string_view note) {
  // Dividing elapsed_ms by 100 gives tenths of a second: 12345 ms become "12.3 s".
  std::string line = "sent " + std::string(file) + ": " + std::to_string(progress.sent) +
                     " bytes in " + TenthsText(elapsed_ms / 100) + " s (" +
                     RateText(progress.sent, elapsed_ms) + "), " + RetriesText(progress);
  if (!note.empty()) line += ", " + std::string(note);
  return line;
}

std::string StoppedLine(std::string_view file, const TransferProgress& progress,
                        std::string_view reason) {
  return "sending " + std::string(file) + " stopped: " + std::string(reason) + ", " +
         std::to_string(progress.sent) + " of " + std::to_string(progress.total) + " bytes sent, " +
         RetriesText(progress);
}

bool RedrawThrottle::Due(std::uint32_t now) {
  // Unsigned subtraction keeps the difference right when the tick wraps; the first call always
  // draws.
  if (drawn_ && now - last_ < interval_ms_) return false;
  drawn_ = true;
  last_ = now;
  return true;
}

}  // namespace comterm
