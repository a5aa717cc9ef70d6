/*
 * Measurement routines that drive a TerminalSession: each one writes into the serial end or types
 * on the console, then waits for the bytes to come out the other side and times it. Markers,
 * payloads and gaps all come from the caller's mt19937, so a fixed seed repeats them. Most
 * measures first drain the console and the serial end, so output left from an earlier step is not
 * counted. CallsPerEvent wraps a CallCount around a batch of events that are delivered one at a
 * time.
 */
#include "terminal_measures.h"

#include "call_count.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace comterm::bench {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr double kMiB = 1024.0 * 1024.0;
// Gaps between samples span more than the 100 ms receive wait, so a terminal that
// polls in cycles is caught at random points of its cycle.
constexpr int kShortestGapMs = 1;
constexpr int kLongestGapMs = 150;
constexpr milliseconds kSampleTimeout{2000};
// Long enough for a traced program to finish the pass and wait again before the next event.
constexpr milliseconds kCallCountGap{30};

bool WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string UniqueMarker(std::mt19937& random) {
  char marker[32];
  std::snprintf(marker, sizeof marker, "EndMarker%08X%08X", static_cast<unsigned>(random()),
                static_cast<unsigned>(random()));
  return marker;
}

double Percentile(std::vector<double> samples, double fraction) {
  std::sort(samples.begin(), samples.end());
  // Uses the nearest rank below. With 60 samples, 0.99 * 59 = 58.41 gives index 58 (the second
  // largest), and 0.5 gives index 29. An empty vector must not be passed; Summarize checks for
  // that first.
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
  return samples[at];
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

milliseconds RandomGap(std::mt19937& random) {
  return milliseconds(std::uniform_int_distribution<int>(kShortestGapMs, kLongestGapMs)(random));
}

Latency Summarize(const std::vector<double>& samples, int wanted) {
  Latency latency;
  // A sample that timed out makes the result incomplete, but the percentiles still come from the
  // samples that arrived.
  latency.complete = static_cast<int>(samples.size()) == wanted;
  if (samples.empty()) return latency;
  latency.p50_ms = Percentile(samples, 0.50);
  latency.p99_ms = Percentile(samples, 0.99);
  return latency;
}

}  // namespace

std::string ReceivedText(std::size_t size, std::mt19937& random) {
  std::uniform_int_distribution<int> length(20, 79);
  std::uniform_int_distribution<int> printable(' ', '~');
  std::string text;
  // The extra 81 bytes leave room for a last line of 79 characters plus CR LF before the resize.
  text.reserve(size + 81);
  while (text.size() < size) {
    for (int i = length(random); i > 0; --i) text += static_cast<char>(printable(random));
    text += "\r\n";
  }
  // Truncating to `size` can cut the last line short.
  text.resize(size);
  return text;
}

std::string RandomBinary(std::size_t size, std::mt19937& random) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(byte(random));
  return bytes;
}

Throughput MeasureThroughput(TerminalSession& session, const std::string& payload,
                             std::mt19937& random) {
  const std::string marker = UniqueMarker(random);
  // CR LF puts the marker at the start of a fresh row.
  const std::string tail = "\r\n" + marker;
  session.DrainConsole(milliseconds(0));
  session.Forget();
  const double cpu_start = session.CpuSeconds();
  const auto start = Clock::now();
  // Writing happens on its own thread so the console can be read at the same time. Otherwise the
  // writer could block once the line fills up while nobody reads the screen.
  std::thread writer([&] {
    WriteAll(session.serial(), payload.data(), payload.size());
    WriteAll(session.serial(), tail.data(), tail.size());
  });
  Throughput result;
  // Gives up after 120 s, which marks the result incomplete.
  result.complete = session.WaitForConsoleText(marker, milliseconds(120000));
  const double seconds = MillisecondsSince(start) / 1000.0;
  const double cpu = session.CpuSeconds() - cpu_start;
  writer.join();
  const double bytes = static_cast<double>(payload.size() + tail.size());
  // The count includes the tail: about 4.19e6 bytes in 2 s is about 2.1 MB/s.
  result.megabytes_per_second = bytes / seconds / 1e6;
  result.cpu_seconds_per_mib = cpu / (bytes / kMiB);
  return result;
}

double MeasureIdleCpu(TerminalSession& session, int seconds) {
  // The 200 ms drain lets the output of earlier steps settle before the idle window starts.
  session.DrainConsole(milliseconds(200));
  const double cpu_start = session.CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return session.CpuSeconds() - cpu_start;
}

std::string PastedText(std::size_t size, std::mt19937& random) {
  std::string text = ReceivedText(size, random);
  // Typed lines end with Enter alone; no key of the paste is a terminal's command key.
  for (char& c : text) {
    // Replacing LF with a space keeps the length exact, and the CR stays as the Enter key.
    if (c == '\n') c = ' ';
  }
  return text;
}

Paste MeasurePaste(TerminalSession& session, const std::string& text) {
  session.DrainConsole(milliseconds(100));
  session.DrainSerial();
  Paste result;
  const auto start = Clock::now();
  std::thread typist([&] { session.Type(text); });
  std::string line;
  const auto deadline = start + std::chrono::seconds(60);
  // Bounded to 60 s, so a terminal that drops bytes ends as incomplete and does not hang.
  while (line.size() < text.size() && Clock::now() < deadline) {
    session.WaitForOutput(milliseconds(100));
    // Asks for at most the bytes still missing, so `line` never grows past text.size().
    line += session.ReadSerial(text.size() - line.size(), milliseconds(0));
    session.DrainConsole(milliseconds(0));  // the echo must not hold the typing up
  }
  const double seconds = MillisecondsSince(start) / 1000.0;
  typist.join();
  // Requires an exact match, so a lost or reordered byte makes the paste incomplete.
  result.complete = line == text;
  result.megabytes_per_second = static_cast<double>(line.size()) / seconds / 1e6;
  return result;
}

Latency MeasureKeyToWire(TerminalSession& session, int samples, std::mt19937& random) {
  std::vector<double> latencies;
  for (int i = 0; i < samples; ++i) {
    session.DrainConsole(RandomGap(random));  // the echoes of earlier keys
    session.DrainSerial();
    const auto typed = Clock::now();
    session.Type("k");
    // A wrong byte or a timeout drops this sample, which then makes the Latency incomplete.
    if (session.ReadSerial(1, kSampleTimeout) != "k") continue;
    latencies.push_back(MillisecondsSince(typed));
  }
  return Summarize(latencies, samples);
}

Latency MeasureWireToScreen(TerminalSession& session, int samples, std::mt19937& random) {
  std::vector<double> latencies;
  for (int i = 0; i < samples; ++i) {
    session.DrainConsole(RandomGap(random));
    session.Forget();
    const auto sent = Clock::now();
    if (!WriteAll(session.serial(), "w", 1)) continue;
    if (!session.WaitForConsoleText("w", kSampleTimeout)) continue;
    latencies.push_back(MillisecondsSince(sent));
  }
  return Summarize(latencies, samples);
}

// The calls per event while `samples` events, each delivered before the next, pass under
// strace; nothing when strace could not count or an event did not arrive.
template <typename Event>
std::optional<double> CallsPerEvent(TerminalSession& session, int samples, Event deliver) {
  session.DrainConsole(kCallCountGap);
  session.DrainSerial();
  CallCount count(session.pid());
  if (!count.attached()) return std::nullopt;
  bool delivered = true;
  // Stops at the first event that did not arrive.
  for (int i = 0; i < samples && delivered; ++i) {
    delivered = deliver();
    session.DrainConsole(kCallCountGap);
  }
  const std::optional<long> calls = count.Stop();
  if (!calls || !delivered) return std::nullopt;
  // Calls made in the gaps are included. For example, 900 calls over 30 keys gives 30 per key.
  return static_cast<double>(*calls) / samples;
}

Calls MeasureCalls(TerminalSession& session, int samples) {
  const std::optional<double> per_key = CallsPerEvent(session, samples, [&] {
    session.Type("k");
    return session.ReadSerial(1, kSampleTimeout) == "k";
  });
  // Each burst begins a row, so no terminal wraps it.
  const std::string text = "a burst of 32 bytes, line end.";
  const std::string burst = "\r\n" + text;
  const std::optional<double> per_burst = CallsPerEvent(session, samples, [&] {
    session.Forget();
    return WriteAll(session.serial(), burst.data(), burst.size()) &&
           session.WaitForConsoleText(text, kSampleTimeout);
  });
  Calls result;
  result.complete = per_key && per_burst;
  result.per_key = per_key.value_or(0);
  result.per_burst = per_burst.value_or(0);
  return result;
}

}  // namespace comterm::bench
