// The built terminal end to end: its console in a real terminal, its serial device a
// pseudo-terminal whose other end the test holds.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness/pty_pair.h"
#include "harness/terminal_fixture.h"
#include "harness/terminal_session.h"

namespace comterm {
namespace {

using namespace std::chrono_literals;
using testing::PtyPair;
using testing::TerminalCommand;
using testing::TerminalSession;

// These are the exact blocks the terminal writes with -m: the first at start and the second after
// Escape. The explicit length keeps the embedded zero bytes, where a constructor from a plain C
// string would stop at the first one.
const std::string kDataMode("\x08\0\0\0\xD5\xA6\xFD\xE1\xF7\xE2\xC6\x64", 12);
const std::string kProgrammingMode("\x08\0\0\0\xD5\xA6\xFD\xE1\xF7\xE2\xC6\x70", 12);
// With -c this block goes out again and again until the target answers, so three copies fill 15
// bytes.
const std::string kStcSync("\x01\0\0\0\x7F", 5);

std::string Terminal(const std::string& arguments) {
  return TerminalCommand(arguments);
}

// The fixture gives every test a pty pair: the terminal opens its slave path as its serial device,
// and the test reads and writes the other end through pty_.
class RelayEndToEnd : public testing::TerminalEndToEnd {
 protected:
  // Starts the terminal on the pty and waits for its opening line.
  std::unique_ptr<TerminalSession> Start(const std::string& options) {
    return StartTerminal(Terminal("--device=" + pty_.slave_path() + " " + options));
  }
  // The fixture's shared check waits here until the terminal relays over pty_.
  void WaitUntilRelaying(TerminalSession& session) { ExpectRelaying(session, pty_); }
  PtyPair pty_;
};

TEST_F(RelayEndToEnd, TypedKeysReachTheWireAndAreEchoed) {
  auto session = Start("");
  session->Type("ab");
  session->PressKey("Enter");
  EXPECT_EQ(pty_.Read(3, kPatience), "ab\r");
  session->PressKey("Up");
  // Up goes out as two bytes with a zero first, hence the explicit length 2.
  EXPECT_EQ(pty_.Read(2, kPatience), std::string("\0\x48", 2));
  // The typed keys also show on the console.
  EXPECT_TRUE(session->WaitForText("ab", kPatience));
  session->PressKey("Escape");
  EXPECT_EQ(session->WaitForExit(kPatience), 0);
  EXPECT_EQ(pty_.ReadUntilQuiet(100ms), "");  // Escape is not sent
  EXPECT_EQ(session->ModesAfter(), session->ModesBefore());
}

TEST_F(RelayEndToEnd, BytesFromTheWireAppearPlainAndInHex) {
  auto plain = Start("");
  WaitUntilRelaying(*plain);
  pty_.Write("\r\nhello\r\nworld");
  EXPECT_TRUE(plain->WaitForText("world", kPatience)) << plain->ScreenText();
  const auto rows = plain->Screen();
  // Row 1 holds "~"; the leading CR LF then moves "hello" down to row 2.
  EXPECT_EQ(rows.at(1), "~");
  EXPECT_EQ(rows.at(2), "hello");
  EXPECT_EQ(rows.at(3), "world");
  plain->PressKey("Escape");
  EXPECT_EQ(plain->WaitForExit(kPatience), 0);

  // A second run on the same pty, now with -x, shows each received byte as a # and two hex digits.
  // The zero and the line feed are shown this way too, and the three tokens stay on one line.
  auto hex = Start("-x");
  WaitUntilRelaying(*hex);
  pty_.Write(std::string("A\n\0", 3));
  EXPECT_TRUE(hex->WaitForText("#41 #0A #00", kPatience)) << hex->ScreenText();
  hex->PressKey("Escape");
  EXPECT_EQ(hex->WaitForExit(kPatience), 0);
}

TEST_F(RelayEndToEnd, MyAvrBlocksAtStartAndAfterEscape) {
  auto session = Start("-m");
  // The data-mode block goes out at start, before any key is typed, and the console reports the
  // switch.
  EXPECT_EQ(pty_.Read(12, kPatience), kDataMode);
  EXPECT_TRUE(session->WaitForText("MyAVR: switching to data mode", kPatience));
  session->PressKey("Escape");
  // Escape sends the programming-mode block before the run ends.
  EXPECT_EQ(pty_.Read(12, kPatience), kProgrammingMode);
  EXPECT_EQ(session->WaitForExit(kPatience), 0);
}

TEST_F(RelayEndToEnd, StcSyncsUntilTheTargetAnswers) {
  auto session = Start("-c");
  EXPECT_EQ(pty_.Read(15, kPatience), kStcSync + kStcSync + kStcSync);
  // The dots show on the console while no answer has come.
  EXPECT_TRUE(session->WaitForText("...", kPatience));
  // Any byte from the target ends the syncing and is shown as received.
  pty_.Write("K");
  EXPECT_TRUE(session->WaitForText("K", kPatience));
  pty_.ReadUntilQuiet(150ms);  // a block already on its way
  // Once that block has gone, nothing more goes out for 400 ms.
  EXPECT_EQ(pty_.ReadUntilQuiet(400ms), "");
  session->PressKey("Escape");
  EXPECT_EQ(session->WaitForExit(kPatience), 0);
}

TEST_F(RelayEndToEnd, AMissingDeviceEndsWithTheSerialErrorLine) {
  TerminalSession session(Terminal("--device=/nonexistent/tty"), kColumns);
  EXPECT_EQ(session.WaitForExit(kPatience), 1);
  const auto rows = session.Screen();
  // A failed open still prints the full settings line first, here with the defaults for everything
  // but the device.
  EXPECT_EQ(rows.at(0),
            "opening device=/nonexistent/tty baud=19200 databits=8 parity=N stop=0 "
            "softflow=0 hardflow=0 hexmode=0 stcmode=0");
  EXPECT_EQ(rows.at(1).substr(0, 13), "exception at ");
  // Error 2 is the errno for a path that does not exist.
  EXPECT_EQ(rows.at(2).substr(22), "Communication error 2: No such file or directory.");
  EXPECT_EQ(session.ModesAfter(), session.ModesBefore());
}

TEST_F(RelayEndToEnd, CommandLineTextsAndStatuses) {
  const std::string path = std::filesystem::canonical(COMTERM_BINARY).string();
  // Rows enough for the whole usage text, which grows with every option.
  TerminalSession help(Terminal("-h"), 80, 60);
  EXPECT_EQ(help.WaitForExit(kPatience), 0);
  auto rows = help.Screen();
  // The usage line names the binary by its canonical path.
  EXPECT_EQ(rows.at(0), "Usage: " + path + " -h");
  EXPECT_EQ(rows.at(1), " -p --port         1, 2, 3 etc.");
  EXPECT_EQ(rows.at(10), " -x --hex          enable hex mode");
  // The --version line is searched for anywhere, because its row moves as options are added.
  EXPECT_NE(std::find(rows.begin(), rows.end(), "    --version      print the version and stop"),
            rows.end());

  TerminalSession version(Terminal("--version"));
  EXPECT_EQ(version.WaitForExit(kPatience), 0);
  EXPECT_EQ(version.Screen().at(0), "comterm " COMTERM_VERSION);

  TerminalSession invalid(Terminal("-q"));
  EXPECT_EQ(invalid.WaitForExit(kPatience), 1);
  rows = invalid.Screen();
  // An unknown option fails with status 1, and the message sits on the next row indented 22
  // columns.
  EXPECT_EQ(rows.at(0), "exception at 00000000:");
  EXPECT_EQ(rows.at(1), std::string(22, ' ') + "Invalid option at position 1: \"q\".");

  TerminalSession number(Terminal("-p abc"));
  EXPECT_EQ(number.WaitForExit(kPatience), 1);
  rows = number.Screen();
  // Only the head's length of 22 is checked here, matching the indent below it.
  EXPECT_EQ(rows.at(0).size(), 22u);
  EXPECT_EQ(rows.at(1), std::string(22, ' ') + "\"abc\" is an invalid integer.");
}

TEST_F(RelayEndToEnd, SigtermRestoresTheTerminal) {
  const std::string pid_file =
      (std::filesystem::temp_directory_path() / ("comterm-pid-" + std::to_string(getpid())))
          .string();
  // The shell writes its own pid to the file and then execs the terminal, so that pid becomes the
  // terminal's.
  TerminalSession session("sh -c 'echo $$ > " + pid_file + "; exec " +
                          Terminal("--device=loop://") + "'");
  ASSERT_TRUE(session.WaitForText("opening device=loop://", kPatience));
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  std::filesystem::remove(pid_file);
  ASSERT_GT(pid, 0);
  // Any exit status is accepted after SIGTERM; what counts is that the run ends and the console
  // modes come back.
  kill(pid, SIGTERM);
  EXPECT_TRUE(session.WaitForExit(kPatience).has_value());
  EXPECT_EQ(session.ModesAfter(), session.ModesBefore());
}

}  // namespace
}  // namespace comterm
