// The built terminal on a network port whose peer stops reading: the keys typed fill the
// connection, Escape still ends the session at once, and keys typed while the peer
// paused go out, all of them and in order, once it reads again.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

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

// A terminal connected to a listener of the test's own, which reads (and for RFC 2217
// answers the opening) until the first key has come through, and then reads no more.
class StalledPeer {
 public:
  explicit StalledPeer(const Scheme& scheme)
      : job_({COMTERM_BINARY,
              std::string("--device=") + scheme.prefix +
                  "127.0.0.1:" + std::to_string(listener_.port()),
              "--no-echo"}) {
    EXPECT_TRUE(job_.WaitForOutput("opening device=", kPatience));
    EXPECT_TRUE(listener_.Accept(kPatience));
    if (scheme.rfc2217) listener_.Write(testing::kDoComPort);
    std::string pending;
    const auto until = Clock::now() + kPatience;
    // The port is open once a key comes through.
    while (pending.find('~') == std::string::npos && Clock::now() < until) {
      job_.Type("~");
      pending += listener_.Read(4096, 200ms);
      const std::string answers = testing::ComPortAnswers(&pending);
      if (!answers.empty()) listener_.Write(answers);
    }
    EXPECT_NE(pending.find('~'), std::string::npos);
    // Tildes typed before the port was open may still come.
    std::this_thread::sleep_for(300ms);
    while (!listener_.Read(4096, 100ms).empty()) {
    }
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
TEST(StalledPeerEndToEnd, EscapeEndsTheSessionWhileThePeerDoesNotRead) {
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
TEST(StalledPeerEndToEnd, KeysTypedWhileThePeerPausedGoOutWhenItReadsAgain) {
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

}  // namespace
}  // namespace comterm
