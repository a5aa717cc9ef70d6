// Throughput of terminal mode's parser and composer on a coloured log, the stream an
// ESP-IDF or Zephyr board prints all day, fed in runs as the relay takes them.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "console/vt/terminal_filter.h"

namespace {

std::string ColouredLog(std::size_t bytes) {
  static const char* const kLines[] = {
      "\x1b[0;32mI (%zu) cpu_start: Starting scheduler on PRO CPU.\x1b[0m\r\n",
      "\x1b[0;33mW (%zu) wifi: sta is connecting, return error\x1b[0m\r\n",
      "\x1b[0;31mE (%zu) task_wdt: Task watchdog got triggered.\x1b[0m\r\n",
      "\x1b[0;32mI (%zu) gpio: GPIO[2]| InputEn: 0| OutputEn: 1| Pulldown: 0\x1b[0m\r\n",
  };
  std::string log;
  char line[160];
  for (std::size_t i = 0; log.size() < bytes; ++i) {
    const int n = std::snprintf(line, sizeof line, kLines[i % 4], 300 + i * 7);
    log.append(line, static_cast<std::size_t>(n));
  }
  return log;
}

}  // namespace

int main() {
  constexpr std::size_t kRun = 4096;
  constexpr int kPasses = 50;
  const std::string log = ColouredLog(4 << 20);
  comterm::TerminalFilter filter(comterm::TerminalQueries::kPassToTerminal);
  std::size_t written = 0;
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  for (int pass = 0; pass < kPasses; ++pass) {
    for (std::size_t at = 0; at < log.size(); at += kRun) {
      written += filter.Feed(std::string_view(log).substr(at, kRun)).size();
    }
  }
  const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double megabytes = static_cast<double>(log.size()) * kPasses / 1e6;
  // CPU time is the figure that holds on a busy machine; wall time is shown beside it.
  std::printf(
      "terminal mode, coloured log in %zu-byte runs: %.0f MB/s of CPU time, %.0f MB/s wall "
      "(%.1f MB in, %.1f MB out)\n",
      kRun, megabytes / cpu_seconds, megabytes / elapsed.count(), megabytes,
      static_cast<double>(written) / 1e6);
  return written == 0;
}
