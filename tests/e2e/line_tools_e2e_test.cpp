// The line tools end to end: stamps, the log, paced sending, echo and line-end maps, with
// the terminal's console in a real terminal and its serial device a pseudo-terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness/pty_pair.h"
#include "harness/terminal_fixture.h"
#include "harness/terminal_session.h"

namespace comterm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::PtyPair;
using testing::TerminalSession;

// A zone of its own for the terminal under test: local time is UTC + 5:30.
constexpr const char* kZone = "TZ=IST-05:30 ";
// The offset is 330 minutes, 330 × 60000 = 19,800,000 ms. It is added to a UTC reading to get the
// local clock that the stamps show under kZone.
constexpr std::int64_t kZoneOffsetMs = (5 * 60 + 30) * 60000;

// TZ is set only for this command, and exec makes the shell become the terminal. A "$$" echoed
// earlier in the same sh -c therefore names the terminal's own process, which the SIGTERM run
// relies on.
std::string Terminal(const std::string& arguments) {
  return std::string(kZone) + "exec " + COMTERM_BINARY + " " + arguments;
}

std::int64_t UtcMsNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The process id in the name keeps two runs of the test binary from sharing one file.
std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("comterm-" + name + "-" + std::to_string(getpid())))
      .string();
}

std::string FileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fixed seed gives the same bytes on every run, and each draw keeps only its low 8 bits. A
// mismatch in the log comparison is therefore reproducible.
std::string RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

// The error must be checked as well as the size: on failure file_size returns the largest
// uintmax_t, which would pass the size test. The file is polled every 10 ms for up to 10 s.
bool WaitForFileSize(const std::string& path, std::uintmax_t size) {
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) >= size && !error) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Every session in a test talks to the same pty. Sessions are started one after another, each
// ended before the next, so leftover bytes of one can reach the next.
class LineToolsEndToEnd : public testing::TerminalEndToEnd {
 protected:
  std::unique_ptr<TerminalSession> Start(const std::string& options) {
    return StartTerminal(Terminal("--device=" + pty_.slave_path() + " " + options));
  }
  void WaitUntilRelaying(TerminalSession& session) { ExpectRelaying(session, pty_); }
  void End(TerminalSession& session) {
    session.PressKey("Escape");
    EXPECT_EQ(session.WaitForExit(kPatience), 0);
  }
  // Runs the terminal with options it refuses: the error line, status 1, a silent line.
  void ExpectRefused(const std::string& options, const std::string& message) {
    // The session is started directly at kColumns width, not through StartTerminal, since it is
    // expected to exit before relaying anything.
    TerminalSession session(Terminal("--device=" + pty_.slave_path() + " " + options), kColumns);
    EXPECT_EQ(session.WaitForExit(kPatience), 1) << options;
    const auto rows = session.Screen();
    EXPECT_EQ(rows.at(0).substr(0, 13), "exception at ") << options;
    EXPECT_EQ(rows.at(1), std::string(22, ' ') + message + ".") << options;
    EXPECT_EQ(pty_.ReadUntilQuiet(100ms), "") << options;
  }
  // The bytes that reach the line, each with the time it was read.
  std::vector<std::pair<char, Clock::time_point>> ReadTimed(std::size_t count) {
    // All bytes returned by one read share a single timestamp, so spacing is only measured between
    // reads. The 50 ms poll lets the deadline be checked on a silent line.
    std::vector<std::pair<char, Clock::time_point>> bytes;
    const auto deadline = Clock::now() + kPatience;
    while (bytes.size() < count && Clock::now() < deadline) {
      pollfd p{pty_.master(), POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[64];
      const ssize_t n = read(pty_.master(), buffer, sizeof buffer);
      const auto at = Clock::now();
      for (ssize_t i = 0; i < n; ++i) bytes.emplace_back(buffer[i], at);
    }
    return bytes;
  }
  PtyPair pty_;
};

std::int64_t Ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Milliseconds of the day a "HH:MM:SS.mmm" text states.
std::int64_t DayMs(const std::smatch& m, int first) {
  return ((std::stoll(m[first]) * 60 + std::stoll(m[first + 1])) * 60 + std::stoll(m[first + 2])) *
             1000 +
         std::stoll(m[first + 3]);
}

TEST_F(LineToolsEndToEnd, TwoLinesGetPrefixesOfTheirArrivalInEveryFormat) {
  struct Case {
    const char* format;
    const char* pattern;  // one line's row
  };
  const Case cases[] = {
      {"time", R"(\[(\d\d):(\d\d):(\d\d)\.(\d{3})\] (one|two))"},
      {"iso", R"(\[(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{3})\+05:30\] (one|two))"},
      {"elapsed", R"(\[(\d+)\.(\d{3})\] (one|two))"},
      {"delta", R"(\[\+(\d+)\.(\d{3})\] (one|two))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    auto session = Start(std::string("--no-echo --timestamps=") + c.format);
    WaitUntilRelaying(*session);
    // Each send time is taken just before its write, so it falls a little before the arrival that
    // the terminal stamps.
    std::int64_t sent[2] = {UtcMsNow(), 0};
    pty_.Write("one\r\n");
    std::this_thread::sleep_for(200ms);
    sent[1] = UtcMsNow();
    pty_.Write("two\r\n");
    ASSERT_TRUE(session->WaitForText("two", kPatience)) << session->ScreenText();
    const auto rows = session->Screen();
    std::int64_t stated[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      std::smatch m;
      // Rows 1 and 2 must hold the two lines; row 0 is not checked here.
      ASSERT_TRUE(std::regex_match(rows.at(1 + i), m, std::regex(c.pattern))) << rows.at(1 + i);
      EXPECT_EQ(m[m.size() - 1], i == 0 ? "one" : "two");
      const std::int64_t local_now = sent[i] + kZoneOffsetMs;
      if (std::string(c.format) == "time") {
        stated[i] = DayMs(m, 1);
        // The difference is wrapped into one day so that a stamp across midnight still passes. For
        // example, a stamp of 23:59:59.500 against a local 00:00:00.200 gives off = 86,399,300,
        // which is within 2 s of a full day.
        const std::int64_t off = (stated[i] - local_now % 86400000 + 86400000) % 86400000;
        EXPECT_TRUE(off < 2000 || off > 86400000 - 2000) << rows.at(1 + i);
      } else if (std::string(c.format) == "iso") {
        std::tm date{};
        date.tm_year = std::stoi(m[1]) - 1900;
        date.tm_mon = std::stoi(m[2]) - 1;
        date.tm_mday = std::stoi(m[3]);
        // timegm reads the stated local date as if it were UTC. This puts it on the same scale as
        // local_now, which is UTC plus the zone offset.
        stated[i] = static_cast<std::int64_t>(timegm(&date)) * 1000 + DayMs(m, 4);
        EXPECT_LT(std::abs(stated[i] - local_now), 2000) << rows.at(1 + i);
      } else {
        // For elapsed and delta, the groups are whole seconds and milliseconds.
        stated[i] = std::stoll(m[1]) * 1000 + std::stoll(m[2]);
      }
    }
    // "one" starts the delta count at zero. The 200 ms sleep makes "two" at least 150 ms later,
    // which leaves room for timer slack.
    if (std::string(c.format) == "delta") {
      EXPECT_EQ(stated[0], 0);
      EXPECT_GE(stated[1], 150);
      EXPECT_LT(stated[1], 2000);
    } else {
      EXPECT_GE(stated[1] - stated[0], 150);
      EXPECT_LT(stated[1] - stated[0], 2000);
    }
    // Elapsed time counts from the terminal's start, so the first line comes within ten seconds of
    // it.
    if (std::string(c.format) == "elapsed") {
      EXPECT_LT(stated[0], 10000);
    }
    End(*session);
  }
}

TEST_F(LineToolsEndToEnd, ALineInPiecesHasOnePrefixAndHexBurstsTwoRows) {
  auto plain = Start("--no-echo --timestamps=delta");
  WaitUntilRelaying(*plain);
  pty_.Write("hel");
  std::this_thread::sleep_for(150ms);
  pty_.Write("lo\r\n");
  ASSERT_TRUE(plain->WaitForText("hello", kPatience)) << plain->ScreenText();
  // A single "[+0.000]" shows that the second piece, 150 ms later, joined the line without a stamp
  // of its own.
  EXPECT_EQ(plain->Screen().at(1), "[+0.000] hello");
  End(*plain);

  auto hex = Start("--no-echo -x --timestamps=elapsed");
  WaitUntilRelaying(*hex);
  pty_.Write("AB");
  ASSERT_TRUE(hex->WaitForText("#42", kPatience)) << hex->ScreenText();
  // The 300 ms pause splits the hex output into two bursts, and each burst gets its own stamped
  // row.
  std::this_thread::sleep_for(300ms);
  pty_.Write("CD");
  ASSERT_TRUE(hex->WaitForText("#44", kPatience)) << hex->ScreenText();
  const auto rows = hex->Screen();
  EXPECT_TRUE(std::regex_match(rows.at(1), std::regex(R"(\[\d+\.\d{3}\] #41 #42)"))) << rows.at(1);
  EXPECT_TRUE(std::regex_match(rows.at(2), std::regex(R"(\[\d+\.\d{3}\] #43 #44)"))) << rows.at(2);
  End(*hex);

  ExpectRefused("--timestamps=weekly", "\"weekly\" is an invalid timestamp format");
}

TEST_F(LineToolsEndToEnd, TheLogHoldsEveryByteOfBothRunsInOrder) {
  const std::string path = TempPath("log");
  std::filesystem::remove(path);
  std::string first;
  // All 256 byte values come first, NUL included, so the log is shown to keep every value
  // unaltered before the random bytes follow.
  for (int b = 0; b < 256; ++b) first += static_cast<char>(b);
  first += RandomBytes(20 * 1024, 1);
  auto session = Start("--log=" + path);
  WaitUntilRelaying(*session);
  pty_.Write(first);
  ASSERT_TRUE(WaitForFileSize(path, first.size()));
  End(*session);

  // The second run ends by SIGTERM.
  const std::string pid_file = TempPath("log-pid");
  // The shell writes its pid and then execs the terminal, so the pid file names the process that
  // receives SIGTERM.
  TerminalSession killed("sh -c 'echo $$ > " + pid_file + "; " +
                             Terminal("--device=" + pty_.slave_path() + " --log=" + path) + "'",
                         kColumns);
  ASSERT_TRUE(killed.WaitForText("opening device=", kPatience));
  WaitUntilRelaying(killed);
  const std::string second = RandomBytes(5 * 1024, 2);
  pty_.Write(second);
  ASSERT_TRUE(WaitForFileSize(path, first.size() + second.size()));
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  std::filesystem::remove(pid_file);
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_TRUE(killed.WaitForExit(kPatience).has_value());
  // The file must hold the first run followed by the second, so the second run appends to the log
  // rather than replacing it.
  EXPECT_TRUE(FileContents(path) == first + second);
  std::filesystem::remove(path);

  ExpectRefused("--log=/nonexistent/dir/log",
                "Cannot open log file \"/nonexistent/dir/log\": No such file or directory");

  // A full disk ends the run with the error line, after the closing steps.
  auto full = Start("--log=/dev/full");
  WaitUntilRelaying(*full);
  pty_.Write("x");
  EXPECT_EQ(full->WaitForExit(kPatience), 1);
  EXPECT_TRUE(
      full->WaitForText("Cannot write log file \"/dev/full\": No space left on device.", kPatience))
      << full->ScreenText();
  // Even this failing run must leave the console modes as they were before it started.
  EXPECT_EQ(full->ModesAfter(), full->ModesBefore());
}

TEST_F(LineToolsEndToEnd, PastedKeysGoOutPaced) {
  auto session = Start("--char-delay=20");
  WaitUntilRelaying(*session);
  session->Type("0123456789");
  auto bytes = ReadTimed(10);
  ASSERT_EQ(bytes.size(), 10u);
  std::string order;
  for (const auto& b : bytes) order += b.first;
  EXPECT_EQ(order, "0123456789");
  // Nine pauses of 20 ms lie between the first and the last; the bound allows a late read.
  const auto span = Ms(bytes.back().second - bytes.front().second);
  EXPECT_GE(span, 140);
  EXPECT_LT(span, 3000);
  End(*session);

  auto lines = Start("--line-delay=300");
  WaitUntilRelaying(*lines);
  // The bytes are a, b, CR, c, d, at indices 0 to 4. The 300 ms line delay is expected only after
  // the CR, between indices 2 and 3.
  lines->Type("ab\rcd");
  bytes = ReadTimed(5);
  ASSERT_EQ(bytes.size(), 5u);
  EXPECT_LT(Ms(bytes[2].second - bytes[0].second), 250);  // no pause before Enter
  EXPECT_GE(Ms(bytes[3].second - bytes[2].second), 250);
  EXPECT_LT(Ms(bytes[4].second - bytes[3].second), 250);
  End(*lines);
}

TEST_F(LineToolsEndToEnd, NoEchoAndLineEndMaps) {
  auto quiet = Start("--no-echo");
  WaitUntilRelaying(*quiet);
  quiet->Type("ls");
  quiet->PressKey("Enter");
  // Enter goes out as a lone CR. With echo off, the screen shows only what the line sends back.
  EXPECT_EQ(pty_.Read(3, kPatience), "ls\r");
  pty_.Write("ls\r\nout");
  ASSERT_TRUE(quiet->WaitForText("out", kPatience));
  EXPECT_EQ(quiet->Screen().at(1), "ls");
  EXPECT_EQ(quiet->Screen().at(2), "out");
  End(*quiet);

  auto lf = Start("--no-echo --imap=lfcrlf");
  WaitUntilRelaying(*lf);
  // Bare line feeds are received; lfcrlf makes each one start a fresh row at column 0.
  pty_.Write("one\ntwo\n");
  ASSERT_TRUE(lf->WaitForText("two", kPatience));
  EXPECT_EQ(lf->Screen().at(1), "one");
  EXPECT_EQ(lf->Screen().at(2), "two");
  End(*lf);

  auto cr = Start("--no-echo --imap=igncr");
  WaitUntilRelaying(*cr);
  pty_.Write("a\r\nb\r\n");
  ASSERT_TRUE(cr->WaitForText("b", kPatience));
  EXPECT_EQ(cr->Screen().at(1), "a");
  EXPECT_EQ(cr->Screen().at(2), " b");  // no CR shown: the line feed keeps the column
  End(*cr);

  auto enter = Start("--omap=crlf");
  WaitUntilRelaying(*enter);
  enter->Type("a");
  enter->PressKey("Enter");
  enter->Type("b");
  // crlf on output turns Enter into CR LF, four bytes in all with the keys around it.
  EXPECT_EQ(pty_.Read(4, kPatience), "a\r\nb");
  ASSERT_TRUE(enter->WaitForText("b", kPatience));
  // Row 1 begins with the "~" echoed while the relay was checked, followed by the echoed "a".
  EXPECT_EQ(enter->Screen().at(1), "~a");
  EXPECT_EQ(enter->Screen().at(2), "b");
  End(*enter);

  // Each refusal is checked for the error text, exit status 1 and no bytes reaching the line.
  ExpectRefused("--imap=xyz", "\"xyz\" is an invalid map name");
  ExpectRefused("--imap=crlf,igncr", "\"crlf,igncr\" is an invalid map");
  ExpectRefused("--omap=crlf,lf", "\"crlf,lf\" is an invalid map");
}

}  // namespace
}  // namespace comterm
