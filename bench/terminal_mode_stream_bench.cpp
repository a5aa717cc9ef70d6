// Terminal mode beside picocom: a coloured log like ESP-IDF's through `comterm --vt` and
// through picocom, which copies the line's bytes to the screen unfiltered; throughput,
// key -> line and line -> screen latency, medians of several runs.
//
//   terminal_mode_stream_bench COMTERM_BINARY [RUNS]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "terminal_measures.h"
#include "terminal_session.h"

namespace comterm::bench {
namespace {

// The log payload is 4 MiB, and each latency measure takes 60 samples.
constexpr std::size_t kVolume = 4 * 1024 * 1024;
constexpr int kLatencySamples = 60;

// Only the p50 latencies are kept; p99 is not compared here.
struct Figures {
  double log_mb_per_s = 0;
  double key_p50_ms = 0;
  double screen_p50_ms = 0;
};

// ESP-IDF's log lines: a level letter in its colour, a tick count, a tag and a message.
std::string ColouredLog(std::size_t size, std::mt19937& random) {
  static const char* const kTags[] = {"cpu_start", "heap_init", "wifi", "esp_netif", "app_main"};
  static const char* const kLevels[] = {"\x1b[0;32mI", "\x1b[0;32mI", "\x1b[0;32mI", "\x1b[0;33mW",
                                        "\x1b[0;31mE"};
  std::string log;
  unsigned tick = 0;
  while (log.size() < size) {
    // Ticks grow by 0 to 49 per line, so they never go down.
    tick += random() % 50;
    const std::size_t words = 3 + random() % 8;
    // Three of the five entries are I, so about 60% of lines are green I, 20% yellow W and 20% red
    // E.
    log += kLevels[random() % 5];
    log += " (" + std::to_string(tick) + ") " + kTags[random() % 5] + ":";
    for (std::size_t i = 0; i < words; ++i) log += " word" + std::to_string(random() % 1000);
    // Each line resets the colour before CR LF.
    log += "\x1b[0m\r\n";
  }
  return log;
}

std::optional<Figures> MeasureOnce(const CommandFor& command, std::mt19937& random) {
  // Every run gets a fresh session.
  TerminalSession session(command);
  if (!session.ready()) return std::nullopt;
  const Latency key = MeasureKeyToWire(session, kLatencySamples, random);
  const Latency screen = MeasureWireToScreen(session, kLatencySamples, random);
  const Throughput log = MeasureThroughput(session, ColouredLog(kVolume, random), random);
  // Any incomplete measure discards the whole run.
  if (!key.complete || !screen.complete || !log.complete) return std::nullopt;
  return Figures{log.megabytes_per_second, key.p50_ms, screen.p50_ms};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // Picks the upper middle value. With an even count such as {1,2,3,4} this gives 3; with the
  // default 3 runs it is the true median.
  return values[values.size() / 2];
}

std::optional<Figures> MeasureMedians(const char* name, const CommandFor& command, int runs) {
  // Both terminals start from the same seed, so they receive the same logs and gaps.
  std::mt19937 random(20240607);
  std::vector<double> log, key, screen;
  for (int run = 1; run <= runs; ++run) {
    std::fprintf(stderr, "  %s, run %d of %d\n", name, run, runs);
    const std::optional<Figures> figures = MeasureOnce(command, random);
    // One failed run fails the terminal, and main then prints no table.
    if (!figures) return std::nullopt;
    log.push_back(figures->log_mb_per_s);
    key.push_back(figures->key_p50_ms);
    screen.push_back(figures->screen_p50_ms);
  }
  return Figures{Median(log), Median(key), Median(screen)};
}

std::optional<std::string> FindInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

void PrintRow(const char* figure, const char* unit, double comterm, double picocom,
              const char* target, bool met) {
  // The ratio is comterm's figure over picocom's.
  std::printf("| %s | %s | %.3g | %.3g | %.2fx | %s | %s |\n", figure, unit, comterm, picocom,
              comterm / picocom, target, met ? "yes" : "no");
}

}  // namespace
}  // namespace comterm::bench

int main(int argc, char** argv) {
  using namespace comterm::bench;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COMTERM_BINARY [RUNS]\n", argv[0]);
    return 2;
  }
  // The default is 3 runs; a non-numeric or non-positive RUNS becomes 1.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::optional<std::string> picocom = FindInPath("picocom");
  if (!picocom) {
    std::fprintf(stderr, "picocom is not installed\n");
    // Exits with 2 because the whole table compares against picocom.
    return 2;
  }
  const std::string comterm = argv[1];
  const std::optional<Figures> ours = MeasureMedians(
      "comterm --vt",
      [&](const std::string& device) {
        return std::vector<std::string>{comterm, "--device=" + device, "--baud=115200", "--vt"};
      },
      runs);
  const std::optional<Figures> theirs = MeasureMedians(
      "picocom",
      [&](const std::string& device) {
        // No --imap here, so picocom copies escape sequences to the screen unchanged.
        return std::vector<std::string>{*picocom, "-q", "-b", "115200", device};
      },
      runs);
  if (!ours || !theirs) {
    std::fprintf(stderr, "a measurement did not complete\n");
    return 1;
  }
  std::printf("| figure | unit | comterm --vt | picocom | ratio | target | met |\n");
  std::printf("|---|---|---:|---:|---:|---|---|\n");
  PrintRow("coloured log to the screen", "MB/s", ours->log_mb_per_s, theirs->log_mb_per_s,
           ">= 1.5x", ours->log_mb_per_s >= 1.5 * theirs->log_mb_per_s);
  PrintRow("key -> line p50", "ms", ours->key_p50_ms, theirs->key_p50_ms, "<= 1.1x",
           ours->key_p50_ms <= 1.1 * theirs->key_p50_ms);
  PrintRow("line -> screen p50", "ms", ours->screen_p50_ms, theirs->screen_p50_ms, "<= 1.1x",
           ours->screen_p50_ms <= 1.1 * theirs->screen_p50_ms);
  // Returns 0 even when a target is missed; only a failed measurement returns 1.
  return 0;
}
