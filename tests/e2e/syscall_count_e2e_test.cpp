// How many system calls the built terminal makes from the wait that returned to the write
// that delivers, both included: a key to the line, a received byte to the screen. Counted
// through strace on the real binary, its console and its line on pseudo-terminals. picocom,
// counted the same way, makes 4 for a key and 3 for a received byte (select, read, write).
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/console_reader.h"
#include "harness/pty_pair.h"

namespace comterm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool StraceWorks() {
  return std::system("strace -f -o /dev/null true >/dev/null 2>&1") == 0;
}

// The terminal under strace, its console on a pseudo-terminal the test holds.
class TracedTerminal {
 public:
  TracedTerminal(const std::string& device, const std::string& trace) {
    winsize size{24, 80, 0, 0};
    pid_ = forkpty(&console_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      const std::string option = "--device=" + device;
      execlp("strace", "strace", "-f", "-tt", "-o", trace.c_str(), COMTERM_BINARY, option.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // Hanging up its console ends the terminal, and strace with it; a stop signal to strace
  // would leave it detaching.
  ~TracedTerminal() {
    close(console_);
    const auto deadline = Clock::now() + 5s;
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        return;
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  TracedTerminal(const TracedTerminal&) = delete;
  TracedTerminal& operator=(const TracedTerminal&) = delete;

  // Reads the console until `text` appeared; answers the cursor position query.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
    return testing::ReadConsoleUntil(console_, screen_, text, timeout);
  }
  void Type(const std::string& keys) {
    EXPECT_EQ(write(console_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

 private:
  int console_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
};

struct TraceLine {
  std::string pid;
  std::string call;
  std::string text;
};

std::vector<TraceLine> ReadTrace(const std::string& path) {
  static const std::regex kCall(R"(^(\d+)\s+[\d:.]+\s+(\w+)\()");
  std::vector<TraceLine> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    // A call strace split around another thread's is counted once, where it began.
    if (std::regex_search(line, m, kCall)) lines.push_back({m[1], m[2], line});
  }
  return lines;
}

// A call that blocks: a poll or select with a timeout other than 0.
bool IsWait(const TraceLine& line) {
  static const std::regex kZeroPoll(R"(, 0\) += )");
  static const std::regex kZeroTimespec(R"(\{tv_sec=0, tv_nsec=0\})");
  if (line.call == "poll" || line.call == "epoll_wait" || line.call == "epoll_pwait") {
    return !std::regex_search(line.text, kZeroPoll);
  }
  if (line.call == "ppoll" || line.call == "pselect6" || line.call == "select") {
    return !std::regex_search(line.text, kZeroTimespec);
  }
  return false;
}

// The calls of the delivering write's thread from the last wait before it to it, both
// included; 0 when no write matching `delivery` is in the trace.
int CallsToDelivery(const std::vector<TraceLine>& trace, std::size_t from,
                    const std::regex& delivery) {
  for (std::size_t i = from; i < trace.size(); ++i) {
    if (!std::regex_search(trace[i].text, delivery)) continue;
    int calls = 1;
    // The wait began before `from`: strace writes a blocking call's start when it enters.
    for (std::size_t j = i; j-- > 0;) {
      if (trace[j].pid != trace[i].pid) continue;
      ++calls;
      if (IsWait(trace[j])) return calls;
    }
    return 0;
  }
  return 0;
}

std::string Excerpt(const std::vector<TraceLine>& trace, std::size_t from) {
  std::string text;
  for (std::size_t i = from > 0 ? from - 1 : 0; i < trace.size() && i < from + 40; ++i)
    text += trace[i].text + "\n";
  return text;
}

std::string LineDescriptor(const std::vector<TraceLine>& trace, const std::string& device) {
  const std::regex open("openat\\(AT_FDCWD, \"" + device + "\".*= (\\d+)$");
  std::string fd;
  for (const TraceLine& line : trace) {
    std::smatch m;
    if (std::regex_search(line.text, m, open)) fd = m[1];
  }
  return fd;
}

TEST(SystemCalls, NoMoreThanPicocomFromTheWaitToTheDeliveringWrite) {
  if (!StraceWorks()) GTEST_SKIP() << "strace is missing or ptrace is not permitted";
  testing::PtyPair line;
  const std::string trace_path =
      ::testing::TempDir() + "comterm_syscalls_" + std::to_string(getpid()) + ".trace";
  TracedTerminal terminal(line.slave_path(), trace_path);
  ASSERT_TRUE(terminal.WaitFor("opening device=", 10000ms));
  terminal.Type("~");  // the port is open once a key comes through
  ASSERT_EQ(line.Read(1, 10000ms), "~");
  const std::string fd = LineDescriptor(ReadTrace(trace_path), line.slave_path());
  ASSERT_FALSE(fd.empty());

  struct Case {
    const char* name;
    std::string typed;     // keys typed on the console
    std::string received;  // bytes the far end sends
    int most;              // calls allowed, the wait and the write included
  };
  const std::string burst(40, 'B');
  const Case cases[] = {
      {"a key", "k", "", 4},
      {"a pasted run", "pasted-run-0123456789", "", 4},
      {"a received byte", "", "r", 3},
      {"a received burst", "", burst, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::this_thread::sleep_for(300ms);  // the terminal is back in its wait
    const std::size_t from = ReadTrace(trace_path).size();
    if (!c.typed.empty()) {
      terminal.Type(c.typed);
      ASSERT_EQ(line.Read(c.typed.size(), 10000ms), c.typed);
    } else {
      line.Write(c.received);
      ASSERT_TRUE(terminal.WaitFor(c.received, 10000ms));
    }
    std::this_thread::sleep_for(300ms);  // strace has written the calls out
    const std::string first = c.typed.empty() ? c.received.substr(0, 1) : c.typed.substr(0, 1);
    const std::regex delivery(c.typed.empty()
                                  ? "^\\d+\\s+[\\d:.]+\\s+write\\(1, \"[^\"]*" + first
                                  : "^\\d+\\s+[\\d:.]+\\s+write\\(" + fd + ", \"" + first);
    const std::vector<TraceLine> trace = ReadTrace(trace_path);
    const int calls = CallsToDelivery(trace, from, delivery);
    EXPECT_GT(calls, 0) << "no delivering write found in\n" << Excerpt(trace, from);
    EXPECT_LE(calls, c.most) << Excerpt(trace, from);
  }
  std::remove(trace_path.c_str());
}

}  // namespace
}  // namespace comterm
