// The built terminal on unix:// against a listener of the test's own and against socat,
// as it meets a virtual machine's serial port.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "harness/terminal_fixture.h"
#include "harness/terminal_session.h"
#include "harness/unix_listener.h"

namespace comterm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TerminalSession;
using testing::UnixListener;

class UnixSocketEndToEnd : public testing::TerminalEndToEnd {
 protected:
  UnixSocketEndToEnd() {
    // mkdtemp replaces the trailing XXXXXX of the pattern in place, so the pattern has to be a
    // writable string whose buffer is passed; `directory_` takes the name from that same buffer.
    std::string pattern = (fs::temp_directory_path() / "comterm-unix-XXXXXX").string();
    directory_ = mkdtemp(pattern.data());
    // Only a path here: each test's listener or socat creates the socket at it, and
    // NoSocketEndsWithTheErrorLine depends on nothing being there.
    socket_ = (directory_ / "vm.sock").string();
  }
  ~UnixSocketEndToEnd() override {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(directory_, ignored);
  }
  std::string Device() const { return "unix://" + socket_; }

  fs::path directory_;
  std::string socket_;
};

// With -x the terminal shows each received byte as "#XX", so the NUL, 0xFF and CR sent below can
// be seen on the screen.
TEST_F(UnixSocketEndToEnd, BytesBothWaysLossAndReturnOfTheListener) {
  // Held in an optional so the listener can be destroyed and then built again at the same path
  // partway through the test.
  std::optional<UnixListener> listener(socket_);
  auto session = StartTerminal(testing::TerminalCommand("--device=" + Device() + " -x"));
  ASSERT_TRUE(listener->Accept(kPatience));
  session->Type("k");
  EXPECT_EQ(listener->Read(1, kPatience), "k");
  // The string is built with a length of 3, so the leading NUL byte is kept.
  listener->Write(std::string("\x00\xFF\x0D", 3));
  EXPECT_TRUE(session->WaitForText("#00 #FF #0D", kPatience)) << session->ScreenText();

  listener.reset();  // the far end goes, and its socket's name with it
  const std::string label = "device=" + Device();
  EXPECT_TRUE(
      session->WaitForText("disconnected " + label + ": Connection reset by peer", kPatience))
      << session->ScreenText();
  std::this_thread::sleep_for(300ms);  // a retry or two finds no socket
  // The new listener appears only after that pause, so the terminal reconnects on its own through
  // a retry and not through the first connect after the loss.
  listener.emplace(socket_);
  ASSERT_TRUE(listener->Accept(kPatience));
  EXPECT_TRUE(session->WaitForText("reconnected " + label, kPatience)) << session->ScreenText();
  session->Type("z");
  EXPECT_EQ(listener->Read(1, kPatience), "z");
  listener->Write("\x41");
  EXPECT_TRUE(session->WaitForText("#41", kPatience)) << session->ScreenText();
  const auto rows = session->Screen();
  // The first row keeps the opening line after a disconnect and a reconnect. Only the text up to "
  // baud=" is compared, so the settings that follow are not checked.
  EXPECT_EQ(rows.at(0).substr(0, rows.at(0).find(" baud=")), "opening " + label);
  session->PressKey("Escape");
  EXPECT_EQ(session->WaitForExit(kPatience), 0);
  // After Escape the listener sees its end of the connection close.
  EXPECT_TRUE(listener->WaitForClose(kPatience));
  EXPECT_EQ(session->ModesAfter(), session->ModesBefore());
}

// printf writes five bytes (a, NUL, 0xFF, CR, b). They must reach the socket unchanged, and the
// end of piped input ends the run with status 0.
TEST_F(UnixSocketEndToEnd, PipedBytesArriveAsTheyAre) {
  UnixListener listener(socket_);
  TerminalSession session(
      "printf 'a\\000\\377\\015b' | " + testing::TerminalCommand("--device=" + Device()), kColumns);
  ASSERT_TRUE(listener.Accept(kPatience));
  EXPECT_EQ(listener.Read(5, kPatience), std::string("a\0\xFF\rb", 5));
  EXPECT_EQ(session.WaitForExit(kPatience), 0);
}

TEST_F(UnixSocketEndToEnd, NoSocketEndsWithTheErrorLine) {
  TerminalSession session(testing::TerminalCommand("--device=" + Device()), kColumns);
  // With no socket at the path, the connect fails with error 2 (ENOENT), and the terminal prints
  // the error line and exits with status 1.
  EXPECT_EQ(session.WaitForExit(kPatience), 1);
  EXPECT_TRUE(session.WaitForText("Communication error 2: No such file or directory.", kPatience))
      << session.ScreenText();
}

// socat as the counterpart: it listens on the socket and, once the terminal connects,
// joins it to a pty whose far end the test holds.
TEST_F(UnixSocketEndToEnd, RelaysThroughSocatToAPty) {
  const std::string link = (directory_ / "pty").string();
  const pid_t socat = fork();
  if (socat == 0) {
    execlp("socat", "socat", ("UNIX-LISTEN:" + socket_).c_str(),
           ("PTY,link=" + link + ",raw,echo=0").c_str(), static_cast<char*>(nullptr));
    // Only the child gets here, and only if exec failed.
    _exit(127);
  }
  ASSERT_GT(socat, 0);
  // Polls up to 100 times at 50 ms (5 s) so the socket exists before the terminal starts and its
  // first connect finds it.
  for (int tries = 0; tries < 100 && !fs::exists(socket_); ++tries)
    std::this_thread::sleep_for(50ms);
  auto session = StartTerminal(testing::TerminalCommand("--device=" + Device() + " -x"));
  // socat makes the pty and its link only after the terminal has connected, so the test waits for
  // the link in the same way.
  for (int tries = 0; tries < 100 && !fs::exists(link); ++tries) std::this_thread::sleep_for(50ms);
  // With O_NONBLOCK the read loop below can poll, and O_NOCTTY keeps the pty from becoming the
  // test's controlling terminal.
  const int far = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(far, 0) << link;
  termios modes{};
  tcgetattr(far, &modes);
  // Raw modes on the far end let NUL, 0xFF and 0x0A pass untranslated in both directions.
  cfmakeraw(&modes);
  tcsetattr(far, TCSANOW, &modes);

  ASSERT_EQ(write(far, "\x00\xFF\x0A", 3), 3);
  EXPECT_TRUE(session->WaitForText("#00 #FF #0A", kPatience)) << session->ScreenText();
  session->Type("q");
  char got = 0;
  // On this non-blocking descriptor the read fails until the key arrives, so the loop waits at
  // most 100 × 50 ms.
  for (int tries = 0; tries < 100 && read(far, &got, 1) != 1; ++tries) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(got, 'q');
  close(far);
  // When socat ends, the socket connection closes, and the terminal reports the loss as a
  // disconnect.
  kill(socat, SIGTERM);
  waitpid(socat, nullptr, 0);
  EXPECT_TRUE(session->WaitForText("disconnected device=" + Device(), kPatience))
      << session->ScreenText();
  session->PressKey("Escape");
  EXPECT_EQ(session->WaitForExit(kPatience), 0);
}

}  // namespace
}  // namespace comterm
