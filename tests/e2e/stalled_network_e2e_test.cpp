// The built terminal on network ports whose far end stalls: a peer that stops reading
// (the keys typed fill the connection, Escape still ends the session at once, and keys
// typed while the peer paused go out, all of them and in order, once it reads again), a
// server that accepts and never answers, and one whose accept queue is full.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/com_port_answers.h"
#include "harness/console_job.h"
#include "harness/tcp_listener.h"

namespace comterm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ConsoleJob;
using testing::TcpListener;

constexpr auto kPatience = 5s;

struct Scheme {
  const char* prefix;
  bool rfc2217;
};

constexpr Scheme kSchemes[] = {{"tcp://", false}, {"rfc2217://", true}};

// The bytes the connection to `port` holds unsent on the terminal's side (the tx_queue
// of /proc/net/tcp): what the peer's window has no room for.
std::size_t TerminalSendQueue(std::uint16_t port) {
  char remote[16];
  std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, rem, state, queues;
    fields >> slot >> local >> rem >> state >> queues;
    if (rem == remote) return std::stoul(queues.substr(0, queues.find(':')), nullptr, 16);
  }
  return 0;
}

// Has the terminal on `listener` relay: the listener reads (and for RFC 2217 answers the
// opening) until a typed key has come through, and takes what else came meanwhile.
void StartRelaying(ConsoleJob& job, TcpListener& listener, bool rfc2217) {
  ASSERT_TRUE(listener.Accept(kPatience));
  if (rfc2217) listener.Write(testing::kDoComPort);
  std::string pending;
  const auto until = Clock::now() + kPatience;
  // The port is open once a key comes through.
  while (pending.find('~') == std::string::npos && Clock::now() < until) {
    job.Type("~");
    pending += listener.Read(4096, 200ms);
    const std::string answers = testing::ComPortAnswers(&pending);
    if (!answers.empty()) listener.Write(answers);
  }
  ASSERT_NE(pending.find('~'), std::string::npos);
  // Tildes typed before the port was open may still come.
  std::this_thread::sleep_for(300ms);
  while (!listener.Read(4096, 100ms).empty()) {
  }
}

std::vector<std::string> Arguments(const Scheme& scheme, std::uint16_t port) {
  return {COMTERM_BINARY,
          std::string("--device=") + scheme.prefix + "127.0.0.1:" + std::to_string(port),
          "--no-echo"};
}

// A terminal relaying to a listener of the test's own, which reads no more from then on.
class StalledPeer {
 public:
  explicit StalledPeer(const Scheme& scheme) : job_(Arguments(scheme, listener_.port())) {
    EXPECT_TRUE(job_.WaitForOutput("opening device=", kPatience));
    StartRelaying(job_, listener_, scheme.rfc2217);
  }

  ConsoleJob& job() { return job_; }
  TcpListener& listener() { return listener_; }

  // Types `key` in runs until the connection takes no more: the last run stays with the
  // terminal, which waits to send it. Returns everything typed.
  std::string FillConnection(char key) {
    const std::string run(4096, key);
    std::string typed;
    for (int i = 0; i < 4096; ++i) {
      job_.Type(run);
      typed += run;
      if (!Drains(typed.size())) return typed;
    }
    ADD_FAILURE() << "the connection took " << typed.size() << " bytes without filling";
    return typed;
  }

 private:
  // True when the bytes on the connection (unread by the peer or unsent by the terminal)
  // come near `typed` within a second.
  bool Drains(std::size_t typed) {
    const auto until = Clock::now() + 1s;
    while (Clock::now() < until) {
      if (listener_.Unread() + TerminalSendQueue(listener_.port()) + 1024 >= typed) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  TcpListener listener_;
  ConsoleJob job_;
};

// A blocking send of 10 s held every key, Escape included; the keys it could not send
// were dropped.
TEST(StalledNetworkEndToEnd, EscapeEndsTheSessionWhileThePeerDoesNotRead) {
  for (const Scheme& scheme : kSchemes) {
    SCOPED_TRACE(scheme.prefix);
    StalledPeer peer(scheme);
    peer.FillConnection('k');
    const auto pressed = Clock::now();
    peer.job().Type("\x1b");
    // The held keys are reported on the way out.
    EXPECT_TRUE(peer.job().WaitForOutput("[comterm] line not draining: ", 40s));
    const std::optional<int> status = peer.job().NextStatus(40s);
    const auto latency =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed);
    std::cout << "Escape while a " << scheme.prefix << " peer does not read: " << latency.count()
              << " ms\n";
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_LT(latency, 3s);
  }
}

// The peer pauses for longer than the 10 s a send once waited before it dropped its keys.
TEST(StalledNetworkEndToEnd, KeysTypedWhileThePeerPausedGoOutWhenItReadsAgain) {
  for (const Scheme& scheme : kSchemes) {
    SCOPED_TRACE(scheme.prefix);
    StalledPeer peer(scheme);
    std::string typed = peer.FillConnection('k');
    const std::string more = "the keys typed while the peer does not read";
    peer.job().Type(more);
    typed += more;
    std::this_thread::sleep_for(11s);
    const std::string received = peer.listener().Read(typed.size(), 20s);
    EXPECT_EQ(received.size(), typed.size());
    EXPECT_TRUE(received == typed);
    peer.job().Type("\x1b");
    const std::optional<int> status = peer.job().NextStatus(kPatience);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_FALSE(peer.job().WaitForOutput("keys dropped", 100ms));
  }
}

// The milliseconds from typing `stop_keys` (Escape) to the end of the run, which ends
// well and leaves the console as it found it.
std::chrono::milliseconds EscapeLatency(ConsoleJob& job, const std::string& stop_keys = "\x1b") {
  const auto pressed = Clock::now();
  job.Type(stop_keys);
  const std::optional<int> status = job.NextStatus(20s);
  const auto latency =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << status.value_or(-1);
  EXPECT_TRUE(testing::SameModes(job.Modes(), job.ModesBefore()));
  return latency;
}

// How a server holds a terminal in its opening.
enum class Stall {
  kNeverAnswers,  ///< accepts, and says nothing to the RFC 2217 opening
  kQueueFull,     ///< accepts nobody: its queue of connections waiting is full
};

struct StalledServer {
  const char* name;
  Scheme scheme;
  Stall stall;
  const char* stop_keys;  ///< what the user types to end the session
};

constexpr StalledServer kStalledServers[] = {
    {"an RFC 2217 server that never answers", {"rfc2217://", true}, Stall::kNeverAnswers, "\x1b"},
    {"a server whose accept queue is full", {"tcp://", false}, Stall::kQueueFull, "\x1b"},
    {"an RFC 2217 server that never answers, left by Ctrl+T q",
     {"rfc2217://", true},
     Stall::kNeverAnswers,
     "\x14q"},
};

// The terminal on `server`, with the command key Ctrl+T.
std::vector<std::string> Arguments(const StalledServer& server, std::uint16_t port) {
  std::vector<std::string> arguments = Arguments(server.scheme, port);
  arguments.push_back("--command-key=t");
  return arguments;
}

// A listener on `port` that holds a terminal's opening as `stall` says.
class StallingListener {
 public:
  StallingListener(std::uint16_t port, Stall stall)
      : stall_(stall), listener_(port, stall == Stall::kQueueFull ? 0 : 4) {
    if (stall != Stall::kQueueFull) return;
    // The one connection a queue of length 0 holds.
    filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener_.port());
    EXPECT_EQ(connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~StallingListener() {
    if (filler_ >= 0) close(filler_);
  }
  StallingListener(const StallingListener&) = delete;
  StallingListener& operator=(const StallingListener&) = delete;

  std::uint16_t port() const { return listener_.port(); }
  /// Returns once the terminal is held: accepted, or its connect well under way.
  void AwaitTerminal() {
    if (stall_ == Stall::kNeverAnswers) {
      EXPECT_TRUE(listener_.Accept(kPatience));
    } else {
      std::this_thread::sleep_for(500ms);
    }
  }

 private:
  Stall stall_;
  TcpListener listener_;
  int filler_ = -1;
};

// The first opening ran out a 5 s connect or a 2 s negotiation before Escape was read,
// and then ended the run with its error.
TEST(StalledNetworkEndToEnd, EscapeEndsTheFirstOpening) {
  for (const StalledServer& server : kStalledServers) {
    SCOPED_TRACE(server.name);
    StallingListener listener(0, server.stall);
    ConsoleJob job(Arguments(server, listener.port()));
    ASSERT_TRUE(job.WaitForOutput("opening device=", kPatience));
    listener.AwaitTerminal();
    std::this_thread::sleep_for(200ms);
    const auto latency = EscapeLatency(job, server.stop_keys);
    std::cout << "Escape while opening on " << server.name << ": " << latency.count() << " ms\n";
    EXPECT_LT(latency, 1500ms);
  }
}

// The same for a lost connection taken up again.
TEST(StalledNetworkEndToEnd, EscapeEndsAReconnect) {
  for (const StalledServer& server : kStalledServers) {
    SCOPED_TRACE(server.name);
    TcpListener first;
    const std::uint16_t port = first.port();
    ConsoleJob job(Arguments(server, port));
    ASSERT_TRUE(job.WaitForOutput("opening device=", kPatience));
    StartRelaying(job, first, server.scheme.rfc2217);
    first.Close();
    ASSERT_TRUE(job.WaitForOutput("disconnected", kPatience));
    StallingListener listener(port, server.stall);
    listener.AwaitTerminal();
    const auto latency = EscapeLatency(job, server.stop_keys);
    std::cout << "Escape while reconnecting to " << server.name << ": " << latency.count()
              << " ms\n";
    EXPECT_LT(latency, 1500ms);
  }
}

// Keys typed while the port opens are kept, and sent once it is open.
TEST(StalledNetworkEndToEnd, KeysTypedWhileOpeningGoOutOnceOpen) {
  TcpListener listener;
  ConsoleJob job(Arguments(Scheme{"rfc2217://", true}, listener.port()));
  ASSERT_TRUE(job.WaitForOutput("opening device=", kPatience));
  ASSERT_TRUE(listener.Accept(kPatience));
  job.Type("abc");
  std::this_thread::sleep_for(300ms);
  listener.Write(testing::kDoComPort);
  std::string pending;
  std::string received;
  const auto until = Clock::now() + kPatience;
  while (received.find("abc") == std::string::npos && Clock::now() < until) {
    const std::string got = listener.Read(4096, 100ms);
    pending += got;
    received += got;
    const std::string answers = testing::ComPortAnswers(&pending);
    if (!answers.empty()) listener.Write(answers);
  }
  EXPECT_NE(received.find("abc"), std::string::npos);
  EscapeLatency(job);
}

}  // namespace
}  // namespace comterm
