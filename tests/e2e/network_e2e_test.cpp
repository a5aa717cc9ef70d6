// The built terminal on tcp:// against a listener of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "harness/tcp_listener.h"
#include "harness/terminal_fixture.h"
#include "harness/terminal_session.h"

namespace comterm {
namespace {

using namespace std::chrono_literals;
using testing::TcpListener;
using testing::TerminalSession;

using NetworkEndToEnd = testing::TerminalEndToEnd;

std::string Terminal(std::uint16_t port) {
  return testing::TerminalCommand("--device=tcp://127.0.0.1:" + std::to_string(port));
}

TEST_F(NetworkEndToEnd, TcpKeysOutBytesInEscapeCloses) {
  TcpListener listener;
  TerminalSession session(Terminal(listener.port()), kColumns);
  // The terminal connects while it opens, so the listener must accept before any key can reach it.
  ASSERT_TRUE(listener.Accept(kPatience));
  session.Type("ab");
  session.PressKey("Enter");
  // Enter goes out as a carriage return alone, so three bytes cover both typed keys and the line
  // end.
  EXPECT_EQ(listener.Read(3, kPatience), "ab\r");
  // The leading CR LF starts a new row, which puts "hello" and "world" on rows 2 and 3 as checked
  // below.
  listener.Write("\r\nhello\xFF\r\nworld");
  EXPECT_TRUE(session.WaitForText("world", kPatience)) << session.ScreenText();
  const auto rows = session.Screen();
  // The opening line names the device as given.
  EXPECT_EQ(rows.at(0).substr(0, rows.at(0).find(" baud=")),
            "opening device=tcp://127.0.0.1:" + std::to_string(listener.port()));
  EXPECT_EQ(rows.at(2), "hello\u00FF");  // 0xFF is a plain byte on a raw stream
  EXPECT_EQ(rows.at(3), "world");
  // Escape must end the run with status 0, close the connection and leave the console modes as
  // they were before the start.
  session.PressKey("Escape");
  EXPECT_EQ(session.WaitForExit(kPatience), 0);
  EXPECT_TRUE(listener.WaitForClose(kPatience));
  EXPECT_EQ(session.ModesAfter(), session.ModesBefore());
}

TEST_F(NetworkEndToEnd, ARefusedConnectionEndsWithTheErrorLine) {
  TcpListener listener;
  const std::uint16_t port = listener.port();
  // Closing the listener after taking its port leaves nothing there, so the terminal's connect to
  // that port is refused.
  listener.Close();
  TerminalSession session(Terminal(port), kColumns);
  // A failed open ends with status 1 after three rows: the opening line, the error head and the
  // message.
  EXPECT_EQ(session.WaitForExit(kPatience), 1);
  const auto rows = session.Screen();
  EXPECT_EQ(rows.at(0).substr(0, 31), "opening device=tcp://127.0.0.1:");
  EXPECT_EQ(rows.at(1).substr(0, 13), "exception at ");
  // The message starts at column 22, indented under the error head; 111 is the errno of a refused
  // connect.
  EXPECT_EQ(rows.at(2).substr(22), "Communication error 111: Connection refused.");
  EXPECT_EQ(session.ModesAfter(), session.ModesBefore());
}

}  // namespace
}  // namespace comterm
