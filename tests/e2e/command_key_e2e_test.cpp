// The built terminal's command key end to end: its console in a real terminal, its device
// a pty whose modem-line requests the preload aid answers and logs, or a real ser2net in
// front of such a pty; and piped input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/pty_pair.h"
#include "harness/ser2net_server.h"
#include "harness/terminal_fixture.h"
#include "harness/terminal_session.h"

namespace comterm {
namespace {

using namespace std::chrono_literals;
using testing::PtyPair;
using testing::Ser2netServer;
using testing::TerminalSession;

const std::string kDataMode("\x08\0\0\0\xD5\xA6\xFD\xE1\xF7\xE2\xC6\x64", 12);
const std::string kProgrammingMode("\x08\0\0\0\xD5\xA6\xFD\xE1\xF7\xE2\xC6\x70", 12);

// The line requests the preload aid logged in `path`, one per entry.
class LineLog {
 public:
  LineLog()
      : path_(std::filesystem::temp_directory_path() /
              ("comterm-lines-" + std::to_string(getpid()) + "-" + std::to_string(++count_))) {
    std::filesystem::remove(path_);
  }
  ~LineLog() { std::filesystem::remove(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    std::ifstream file(path_);
    for (std::string line; std::getline(file, line);) entries.push_back(line);
    return entries;
  }
  // Waits until the log holds `count` entries; returns the entries from `from` on.
  std::vector<std::string> WaitFor(std::size_t from, std::size_t count,
                                   std::chrono::milliseconds patience) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::vector<std::string> entries = Entries();
    while (entries.size() < from + count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
      entries = Entries();
    }
    return std::vector<std::string>(
        entries.begin() + static_cast<long>(std::min(from, entries.size())), entries.end());
  }

 private:
  static inline int count_ = 0;
  std::filesystem::path path_;
};

// The environment that runs a program with the preload aid logging to `log`; a sanitized
// build lets the aid come first.
std::string PreloadEnvironment(const LineLog& log) {
  return std::string("LD_PRELOAD=") + COMTERM_PTY_PRELOAD +
         " COMTERM_PTY_LINE_LOG=" + log.path().string() +
         " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 ";
}

speed_t SpeedOf(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  termios mode{};
  tcgetattr(fd, &mode);
  close(fd);
  return cfgetospeed(&mode);
}

class CommandKeyEndToEnd : public testing::TerminalEndToEnd {
 protected:
  std::unique_ptr<TerminalSession> Start(const std::string& options) {
    return StartTerminal(PreloadEnvironment(log_) +
                         testing::TerminalCommand("--device=" + pty_.slave_path() + " " + options));
  }
  // Types the command key and `key`; returns the log entries it added (`count` awaited).
  std::vector<std::string> Command(TerminalSession& session, const std::string& key,
                                   std::size_t count) {
    const std::size_t before = log_.Entries().size();
    session.PressKey("C-t");
    session.Type(key);
    return log_.WaitFor(before, count, kPatience);
  }
  PtyPair pty_;
  LineLog log_;
};

TEST_F(CommandKeyEndToEnd, LinesLowBeforeTheFirstByteThenDrivenByTheCommands) {
  auto session = Start("--dtr=0 --rts=0 --myavr --command-key=t");
  EXPECT_EQ(pty_.Read(kDataMode.size(), kPatience), kDataMode);
  // The kernel raised both on open; both were low before the data-mode command went out.
  const std::vector<std::string> opened = log_.Entries();
  ASSERT_GE(opened.size(), 3u);
  EXPECT_EQ(opened[0], "lines DTR=1 RTS=0");
  EXPECT_EQ(opened[1], "lines DTR=0 RTS=0");
  for (std::size_t i = 2; i < opened.size(); ++i) EXPECT_EQ(opened[i], "write DTR=0 RTS=0");

  EXPECT_EQ(Command(*session, "d", 1), std::vector<std::string>{"lines DTR=1 RTS=0"});
  EXPECT_TRUE(session->WaitForText("[comterm] DTR=1", kPatience)) << session->ScreenText();
  EXPECT_EQ(Command(*session, "r", 1), std::vector<std::string>{"lines DTR=1 RTS=1"});
  EXPECT_EQ(Command(*session, "D", 2),
            (std::vector<std::string>{"lines DTR=0 RTS=1", "lines DTR=1 RTS=1"}));
  EXPECT_EQ(Command(*session, "R", 2),
            (std::vector<std::string>{"lines DTR=1 RTS=0", "lines DTR=1 RTS=1"}));
  EXPECT_EQ(Command(*session, "b", 2),
            (std::vector<std::string>{"break on DTR=1 RTS=1", "break off DTR=1 RTS=1"}));
  EXPECT_TRUE(session->WaitForText("[comterm] break sent (250 ms)", kPatience));
  session->PressKey("C-t");
  session->Type("l");
  EXPECT_TRUE(session->WaitForText("[comterm] DTR=1 RTS=1 CTS=1 DSR=1 DCD=1 RI=0", kPatience))
      << session->ScreenText();

  session->PressKey("C-t");
  session->Type("B");
  EXPECT_TRUE(session->WaitForText("[comterm] baud rate:", kPatience));
  session->Type("115200");
  session->PressKey("Enter");
  EXPECT_TRUE(session->WaitForText("[comterm] baud=115200", kPatience)) << session->ScreenText();
  EXPECT_EQ(SpeedOf(pty_.slave_path()), B115200);

  session->PressKey("C-t");
  session->Type("w");
  const std::string stty = "stty rows 24 cols " + std::to_string(kColumns) + "\r";
  EXPECT_EQ(pty_.Read(stty.size(), kPatience), stty);
  session->Type("k");
  session->PressKey("C-t");
  session->PressKey("C-t");
  EXPECT_EQ(pty_.Read(2, kPatience), "k\x14");
  session->PressKey("C-t");
  session->Type("c");
  const auto cleared = [&] {
    return session->ScreenText().find_first_not_of('\n') == std::string::npos;
  };
  for (auto until = std::chrono::steady_clock::now() + kPatience;
       !cleared() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(cleared()) << session->ScreenText();
  EXPECT_EQ(session->Cursor(), std::make_pair(0, 0));
  session->PressKey("C-t");
  session->Type("q");
  EXPECT_EQ(session->WaitForExit(kPatience), 0);
  EXPECT_EQ(pty_.Read(kProgrammingMode.size(), kPatience), kProgrammingMode);
  EXPECT_EQ(session->ModesAfter(), session->ModesBefore());
}

// Piped standard input: every byte goes to the line, 0x1B among them; its end ends the run.
TEST(PipedInputEndToEnd, EveryByteIsSentAndTheEndEndsTheRun) {
  PtyPair pty;
  const std::string bytes(
      "AB\x1B"
      "CD\x1B[A\0E",
      10);
  std::ostringstream script;
  script << "printf 'AB\\033CD\\033[A\\000E' | " << COMTERM_BINARY
         << " --device=" << pty.slave_path() << " > /dev/null";
  std::thread run([&] { EXPECT_EQ(std::system(script.str().c_str()), 0); });
  EXPECT_EQ(pty.Read(bytes.size(), 5000ms), bytes);
  run.join();
}

// DTR, RTS and a break through a real ser2net reach its serial side, a pty whose requests
// the preload aid answers and logs.
class Ser2netCommandKeyEndToEnd : public testing::TerminalEndToEnd {
 protected:
  void SetUp() override {
    if (testing::Ser2netPath().empty()) GTEST_SKIP() << "ser2net is not installed";
    setenv("COMTERM_PTY_LINE_LOG", log_.path().c_str(), 1);
    server_ = std::make_unique<Ser2netServer>(pty_.slave_path(), true);
    unsetenv("COMTERM_PTY_LINE_LOG");
  }
  PtyPair pty_;
  LineLog log_;
  std::unique_ptr<Ser2netServer> server_;
};

TEST_F(Ser2netCommandKeyEndToEnd, LinesAndBreakReachTheSerialSide) {
  auto session = StartTerminal(
      testing::TerminalCommand("--device=" + server_->DeviceName() + " --command-key=t"));
  ExpectRelaying(*session, pty_);
  const std::size_t start = log_.Entries().size();
  const auto command = [&](const std::string& key) {
    session->PressKey("C-t");
    session->Type(key);
  };
  command("d");
  command("r");
  command("b");
  command("d");
  EXPECT_TRUE(session->WaitForText("[comterm] DTR=1", kPatience)) << session->ScreenText();
  const std::vector<std::string> entries = log_.WaitFor(start, 5, kPatience);
  const auto seen = [&](const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
  };
  EXPECT_TRUE(seen("lines DTR=0 RTS=1")) << ::testing::PrintToString(entries);
  EXPECT_TRUE(seen("lines DTR=0 RTS=0")) << ::testing::PrintToString(entries);
  EXPECT_TRUE(seen("break on DTR=0 RTS=0") || seen("break DTR=0 RTS=0"))
      << ::testing::PrintToString(entries);
  EXPECT_TRUE(seen("lines DTR=1 RTS=0")) << ::testing::PrintToString(entries);
  session->PressKey("Escape");
  EXPECT_EQ(session->WaitForExit(kPatience), 0);
}

}  // namespace
}  // namespace comterm
