// The built terminal on rfc2217:// against a hostile server of the test's own: a flood of
// telnet commands that carry no data must not hold Escape back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "harness/com_port_answers.h"
#include "harness/tcp_listener.h"
#include "harness/terminal_fixture.h"
#include "harness/terminal_session.h"

namespace comterm {
namespace {

using namespace std::chrono_literals;
using testing::TcpListener;
using testing::TerminalSession;

using HostileServerEndToEnd = testing::TerminalEndToEnd;

// Agrees to the COM-PORT-OPTION and answers every setting with the value asked for; once
// `flooding` is set, a second thread sends `flood` over and over as fast as the client
// takes it, while the first goes on reading.
class HostileServer {
 public:
  HostileServer(TcpListener& listener, std::string flood)
      : listener_(listener),
        flood_(std::move(flood)),
        reader_([this] { Read(); }),
        flooder_([this] { Flood(); }) {}
  ~HostileServer() {
    stop_ = true;
    reader_.join();
    flooder_.join();
  }
  std::atomic<bool> flooding{false};
  /// Everything the client sent so far.
  std::string Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  void Read() {
    try {
      listener_.Write(testing::kDoComPort);
      std::string pending;
      while (!stop_) {
        const std::string got = listener_.Read(4096, 20ms);
        // During the flood the client's answers are only drained: kept, they would make
        // this reader slower than the client and leave its writes waiting on us.
        if (flooding) continue;
        pending += got;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          received_ += got;
        }
        AnswerSettings(&pending);
      }
    } catch (const std::runtime_error&) {
      // The client has gone.
    }
  }
  void Flood() {
    try {
      while (!stop_) {
        if (flooding) {
          listener_.Write(flood_);
        } else {
          std::this_thread::sleep_for(5ms);
        }
      }
    } catch (const std::runtime_error&) {
      // The client has gone.
    }
  }
  // Settings come before the flood starts, so their answers never cut into it.
  void AnswerSettings(std::string* pending) {
    const std::string answers = testing::ComPortAnswers(pending);
    if (!answers.empty()) listener_.Write(answers);
  }

  TcpListener& listener_;
  std::string flood_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
  std::thread reader_;
  std::thread flooder_;
};

std::string Repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// A server sending only commands kept the pump reading and won every wait over the
// keyboard: Escape took effect 16 s after it was pressed.
TEST_F(HostileServerEndToEnd, EscapeEndsTheSessionUnderACommandFlood) {
  const std::pair<const char*, std::string> floods[] = {
      {"DO 99", Repeated("\xFF\xFD\x63", 4000)},
      {"WILL/WONT 99", Repeated("\xFF\xFB\x63\xFF\xFC\x63", 2000)},
      {"NOP", Repeated("\xFF\xF1", 6000)},
  };
  for (const auto& [name, flood] : floods) {
    SCOPED_TRACE(name);
    TcpListener listener;
    auto session = StartTerminal(testing::TerminalCommand("--device=rfc2217://127.0.0.1:" +
                                                          std::to_string(listener.port())));
    ASSERT_TRUE(listener.Accept(kPatience));
    HostileServer server(listener, flood);
    session->Type("~");
    const auto typed_by = std::chrono::steady_clock::now() + kPatience;
    while (server.Received().find('~') == std::string::npos &&
           std::chrono::steady_clock::now() < typed_by) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(server.Received().find('~'), std::string::npos) << session->ScreenText();
    server.flooding = true;
    std::this_thread::sleep_for(500ms);
    const auto pressed = std::chrono::steady_clock::now();
    session->PressKey("Escape");
    EXPECT_EQ(session->WaitForExit(20s), 0) << session->ScreenText();
    const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - pressed);
    std::cout << "Escape under a " << name << " flood: " << latency.count() << " ms\n";
    EXPECT_LT(latency, 3s);
  }
}

}  // namespace
}  // namespace comterm
