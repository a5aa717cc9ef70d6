// comterm beside picocom (when installed) on pseudo-terminals: received text and random
// binary to the screen, idle CPU, key -> line and line -> screen latency, the system calls
// per key and per received burst (strace), and a paste typed on the console to the line.
// Several runs per terminal; the table shows the medians, comterm/picocom ratios and the
// targets.
//
//   terminal_bench COMTERM_BINARY [RUNS]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "call_count.h"
#include "terminal_measures.h"
#include "terminal_session.h"

namespace comterm::bench {
namespace {

// Each throughput payload is 4 MiB, which is what the "4 MiB" rows and CpuFor4MiB assume.
constexpr std::size_t kVolume = 4 * 1024 * 1024;
constexpr std::size_t kPasteSize = 64 * 1024;
constexpr int kIdleSeconds = 10;
constexpr int kLatencySamples = 60;
constexpr int kCallSamples = 30;

/// The figures of one run, in the table's row order.
using Figures = std::vector<double>;

/// What a figure must reach: a ratio to picocom's, or a value of comterm's own.
struct Target {
  // Ratio kinds judge comterm's figure divided by picocom's. Value kinds judge comterm's own
  // figure, so they work without picocom.
  enum Kind { kNone, kRatioAtLeast, kRatioAtMost, kValueAtMost, kValueBelow } kind = kNone;
  double bound = 0;
};

struct Row {
  const char* figure;
  const char* unit;
  Target target;
};

// The order must match the Figures list built at the end of MeasureOnce. kRowCount, derived from
// this array, sizes the medians and the table.
const Row kRows[] = {
    {"received text to the screen", "MB/s", {Target::kRatioAtLeast, 1.5}},
    {"random binary to the screen", "MB/s", {Target::kRatioAtLeast, 1.5}},
    {"CPU for 4 MiB of text", "s", {Target::kRatioAtMost, 0.75}},
    {"CPU for 4 MiB of binary", "s", {}},
    {"idle CPU over 10 s", "ms", {Target::kValueAtMost, 0}},
    {"key -> line p50", "ms", {Target::kRatioAtMost, 1.1}},
    {"key -> line p99", "ms", {Target::kValueBelow, 1}},
    {"line -> screen p50", "ms", {Target::kRatioAtMost, 1.1}},
    {"line -> screen p99", "ms", {}},
    {"system calls per key, whole pass", "calls", {}},
    {"system calls per received burst, whole pass", "calls", {}},
    {"64 KiB paste to the line", "MB/s", {Target::kRatioAtLeast, 0.5}},
};
constexpr std::size_t kRowCount = sizeof kRows / sizeof kRows[0];

struct Terminal {
  std::string name;
  CommandFor command;
};

std::optional<std::string> FindInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  // Falls back to "/usr/bin:/bin" when PATH is unset.
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + program;
    // The first executable match in PATH order wins, as a shell lookup would.
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

double CpuFor4MiB(const Throughput& throughput) {
  // CPU per MiB times 4 gives the CPU for the whole 4 MiB payload.
  return throughput.cpu_seconds_per_mib * 4;
}

// The run's figures, or nothing when the terminal failed a measurement.
std::optional<Figures> MeasureOnce(const Terminal& terminal, std::mt19937& random) {
  // Every run gets a fresh session, so one run's leftovers do not carry into the next.
  TerminalSession session(terminal.command);
  if (!session.ready()) return std::nullopt;
  const double idle = MeasureIdleCpu(session, kIdleSeconds);
  const Latency key = MeasureKeyToWire(session, kLatencySamples, random);
  const Latency wire = MeasureWireToScreen(session, kLatencySamples, random);
  // Without strace the calls are not counted: their cells show 0.
  static const bool count_calls = StraceAvailable();
  // Zero counts marked complete, so a missing strace does not fail the run.
  const Calls calls = count_calls ? MeasureCalls(session, kCallSamples) : Calls{0, 0, true};
  const Throughput text = MeasureThroughput(session, ReceivedText(kVolume, random), random);
  const Throughput binary = MeasureThroughput(session, RandomBinary(kVolume, random), random);
  const Paste paste = MeasurePaste(session, PastedText(kPasteSize, random));
  const std::pair<const char*, bool> outcomes[] = {
      {"key -> line", key.complete},         {"line -> screen", wire.complete},
      {"system-call count", calls.complete}, {"text", text.complete},
      {"binary", binary.complete},           {"paste", paste.complete}};
  bool complete = true;
  for (const auto& [name, done] : outcomes) {
    if (!done)
      std::fprintf(stderr, "  %s: the %s measurement did not complete\n", terminal.name.c_str(),
                   name);
    complete = complete && done;
  }
  if (!complete) return std::nullopt;
  // idle is in seconds; multiplying by 1000 gives the row's ms unit.
  return Figures{text.megabytes_per_second,
                 binary.megabytes_per_second,
                 CpuFor4MiB(text),
                 CpuFor4MiB(binary),
                 idle * 1000,
                 key.p50_ms,
                 key.p99_ms,
                 wire.p50_ms,
                 wire.p99_ms,
                 calls.per_key,
                 calls.per_burst,
                 paste.megabytes_per_second};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // With an odd count the middle value is used; with an even count the two middle values are
  // averaged, e.g. {1,2,3,4} gives 2.5. runs is at least 1, so `values` is never empty here.
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The medians over `runs` runs; nothing when any run failed.
std::optional<Figures> MeasureMedians(const Terminal& terminal, int runs) {
  // Each terminal starts a new generator from the same seed, so both draw the same sequence of
  // payloads, markers and gaps.
  std::mt19937 random(20240607);
  std::vector<Figures> all;
  for (int run = 1; run <= runs; ++run) {
    std::fprintf(stderr, "  %s, run %d of %d\n", terminal.name.c_str(), run, runs);
    std::optional<Figures> figures = MeasureOnce(terminal, random);
    // One failed run discards the terminal's other runs, and its column shows "failed".
    if (!figures) {
      std::fprintf(stderr, "  %s failed a measurement in run %d\n", terminal.name.c_str(), run);
      return std::nullopt;
    }
    all.push_back(*figures);
  }
  Figures medians(kRowCount);
  for (std::size_t row = 0; row < kRowCount; ++row) {
    std::vector<double> column;
    for (const Figures& figures : all) column.push_back(figures[row]);
    medians[row] = Median(column);
  }
  return medians;
}

std::string Cell(double value) {
  char text[32];
  // Precision shrinks as the value grows: 1234.6 gives "1235", 3.14159 gives "3.14" and 0.01234
  // gives "0.012".
  std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : value >= 1 ? "%.2f" : "%.3f", value);
  return text;
}

std::string TargetText(const Target& target) {
  char text[32] = "";
  switch (target.kind) {
    case Target::kRatioAtLeast:
      // %.2g prints the bounds compactly: 1.5 as "1.5" and 0.75 as "0.75".
      std::snprintf(text, sizeof text, ">= %.2gx", target.bound);
      break;
    case Target::kRatioAtMost:
      std::snprintf(text, sizeof text, "<= %.2gx", target.bound);
      break;
    case Target::kValueAtMost:
      std::snprintf(text, sizeof text, "<= %g", target.bound);
      break;
    case Target::kValueBelow:
      std::snprintf(text, sizeof text, "< %g", target.bound);
      break;
    case Target::kNone:
      break;
  }
  return text;
}

// "yes" or "no", or empty when the figure has no target or its ratio is missing.
std::string Met(const Target& target, double value, std::optional<double> ratio) {
  switch (target.kind) {
    case Target::kRatioAtLeast:
      // A ratio row with no ratio (no picocom, or a zero denominator) gets an empty cell.
      return ratio ? (*ratio >= target.bound ? "yes" : "no") : "";
    case Target::kRatioAtMost:
      return ratio ? (*ratio <= target.bound ? "yes" : "no") : "";
    case Target::kValueAtMost:
      // Value rows are judged on the first terminal's figure alone.
      return value <= target.bound ? "yes" : "no";
    case Target::kValueBelow:
      return value < target.bound ? "yes" : "no";
    case Target::kNone:
      break;
  }
  return "";
}

void PrintTable(const std::vector<Terminal>& terminals,
                const std::vector<std::optional<Figures>>& results) {
  // The ratio column appears only with exactly two terminals, comterm first and picocom second.
  const bool beside = terminals.size() == 2;
  std::printf("| figure | unit |");
  for (const Terminal& terminal : terminals) std::printf(" %s |", terminal.name.c_str());
  if (beside) std::printf(" ratio |");
  std::printf(" target | met |\n|---|---|");
  // One right-aligned column per terminal, plus the ratio column when it is shown.
  for (std::size_t i = 0; i < terminals.size() + (beside ? 1 : 0); ++i) std::printf("---:|");
  std::printf("---|---|\n");
  for (std::size_t row = 0; row < kRowCount; ++row) {
    std::printf("| %s | %s |", kRows[row].figure, kRows[row].unit);
    for (const auto& result : results) {
      std::printf(" %s |", result ? Cell((*result)[row]).c_str() : "failed");
    }
    std::optional<double> ratio;
    // The division happens only when the second figure is positive. For example, 30 MB/s against
    // 15 MB/s gives "2.00x"; zero call counts without strace give "-".
    if (beside && results[0] && results[1] && (*results[1])[row] > 0) {
      ratio = (*results[0])[row] / (*results[1])[row];
    }
    if (beside) std::printf(" %s |", ratio ? (Cell(*ratio) + "x").c_str() : "-");
    // "met" is judged only from the first column's result; if that terminal failed, the cell stays
    // empty.
    const std::string met =
        results[0] ? Met(kRows[row].target, (*results[0])[row], ratio) : std::string();
    std::printf(" %s | %s |\n", TargetText(kRows[row].target).c_str(), met.c_str());
  }
}

std::vector<Terminal> Terminals(const std::string& comterm) {
  std::vector<Terminal> terminals;
  terminals.push_back(
      {"comterm", [comterm](const std::string& device) {
         return std::vector<std::string>{comterm, "--device=" + device, "--baud=115200"};
       }});
  if (const std::optional<std::string> picocom = FindInPath("picocom")) {
    // Line bytes shown safely, as comterm always does: special and 8-bit bytes as hex.
    terminals.push_back({"picocom", [path = *picocom](const std::string& device) {
                           return std::vector<std::string>{
                               path, "-q", "-b", "115200", "--imap", "spchex,8bithex", device};
                         }});
  } else {
    std::fprintf(stderr, "picocom is not installed: its column is left out\n");
  }
  if (!StraceAvailable()) std::fprintf(stderr, "strace is not installed: no calls are counted\n");
  return terminals;
}

}  // namespace
}  // namespace comterm::bench

int main(int argc, char** argv) {
  using namespace comterm::bench;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COMTERM_BINARY [RUNS]\n", argv[0]);
    return 2;
  }
  // The default is 5 runs; a non-numeric or non-positive RUNS becomes 1.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::vector<Terminal> terminals = Terminals(argv[1]);
  std::vector<std::optional<Figures>> results;
  for (const Terminal& terminal : terminals) results.push_back(MeasureMedians(terminal, runs));
  PrintTable(terminals, results);
  // Exits with 1 when any terminal failed a run, even though the table is still printed.
  return std::all_of(results.begin(), results.end(), [](const auto& r) { return r.has_value(); })
             ? 0
             : 1;
}
