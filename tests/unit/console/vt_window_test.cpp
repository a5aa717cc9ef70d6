// The VT backend after the terminal's window changed: the new size, the cursor asked
// again or clamped, and the keys typed around a cursor answer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "console/posix/console_output.h"
#include "console/posix/terminal_signals.h"
#include "harness/pty_pair.h"

namespace comterm {
namespace {

using namespace std::chrono_literals;

void ResizeTo(const testing::PtyPair& pty, int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(pty.master(), TIOCSWINSZ, &size);
  posix::InstallTerminalSignals();
  raise(SIGWINCH);
}

ConsoleScreenBufferInfo Info(VtConsoleOutput& vt) {
  ConsoleScreenBufferInfo info{};
  vt.GetConsoleScreenBufferInfo(1, &info);
  return info;
}

TEST(VtWindowTest, TakesTheNewSizeAndTheCursorTheTerminalReports) {
  testing::PtyPair pty;
  VtConsoleOutput vt(pty.slave(), VtStartState{{80, 24}, {5, 20}, pty.slave()});
  EXPECT_FALSE(vt.WindowChanged());
  ResizeTo(pty, 30, 8);
  pty.Write("\x1b[3;4R");
  ASSERT_TRUE(vt.WindowChanged());
  EXPECT_FALSE(vt.WindowChanged());  // once per change
  const ConsoleScreenBufferInfo info = Info(vt);
  EXPECT_EQ(info.dwSize.X, 30);
  EXPECT_EQ(info.dwSize.Y, 8);
  EXPECT_EQ(info.srWindow.Right, 29);
  EXPECT_EQ(info.srWindow.Bottom, 7);
  EXPECT_EQ(info.dwCursorPosition.X, 3);
  EXPECT_EQ(info.dwCursorPosition.Y, 2);
  EXPECT_EQ(pty.ReadUntilQuiet(10ms), "\x1b[6n");
  // The terminal's cursor is where it said: no addressing for the cell there.
  std::uint32_t written = 0;
  vt.WriteConsoleOutputCharacterA(1, "x", 1, {3, 2}, &written);
  vt.FlushOutput(1);
  EXPECT_EQ(pty.ReadUntilQuiet(10ms), "x");
}

TEST(VtWindowTest, WithoutAnAnswerTheCursorIsClampedAndAddressedInFull) {
  testing::PtyPair pty;
  VtConsoleOutput vt(pty.slave(), VtStartState{{80, 24}, {70, 20}, -1});
  ResizeTo(pty, 30, 8);
  ASSERT_TRUE(vt.WindowChanged());
  const ConsoleScreenBufferInfo info = Info(vt);
  EXPECT_EQ(info.dwSize.X, 30);
  EXPECT_EQ(info.dwCursorPosition.X, 29);
  EXPECT_EQ(info.dwCursorPosition.Y, 7);
  EXPECT_TRUE(vt.SetConsoleCursorPosition(1, info.dwCursorPosition));
  vt.FlushOutput(1);
  EXPECT_EQ(pty.ReadUntilQuiet(10ms), "\x1b[8;30H");
}

// 16-bit coordinates turned a window of 65535 into -1: the buffer overflowed on the
// first scroll. A window beyond the bound is used as its top-left part.
TEST(VtWindowTest, AWindowBeyondTheBoundIsUsedAsItsTopLeftPart) {
  const std::pair<int, int> cases[] = {{65535, 65535}, {40000, 100}, {100, 32768}, {4097, 4096}};
  for (const auto& [columns, rows] : cases) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    testing::PtyPair pty;
    VtConsoleOutput vt(pty.slave(), VtStartState{{80, 24}, {0, 0}, -1});
    ResizeTo(pty, columns, rows);
    ASSERT_TRUE(vt.WindowChanged());
    const ConsoleScreenBufferInfo info = Info(vt);
    EXPECT_EQ(info.dwSize.X, std::min(columns, kMaxWindowSide));
    EXPECT_EQ(info.dwSize.Y, std::min(rows, kMaxWindowSide));
    const std::int16_t right = static_cast<std::int16_t>(info.dwSize.X - 1);
    const std::int16_t bottom = static_cast<std::int16_t>(info.dwSize.Y - 1);
    std::uint32_t written = 0;
    EXPECT_TRUE(vt.WriteConsoleOutputCharacterA(1, "x", 1, {right, bottom}, &written));
    const SmallRect all{0, 0, right, bottom};
    EXPECT_TRUE(
        vt.ScrollConsoleScreenBufferA(1, {0, 1, right, bottom}, &all, {0, 0}, CharInfo{' ', 7}));
    vt.FlushOutput(1);
    // The cell goes to the bottom-right corner in range, then a line feed scrolls (the
    // pty adds the carriage return).
    EXPECT_EQ(pty.ReadUntilQuiet(10ms),
              "\x1b[" + std::to_string(bottom + 1) + ";" + std::to_string(right + 1) + "Hx\r\n");
  }
}

TEST(VtWindowTest, KeysTypedAroundACursorAnswerAreKept) {
  const std::pair<std::string, std::string> cases[] = {
      {"ab\x1b[2;3Rc", "abc"},    {"\x1b[A\x1b[12;40R", "\x1b[A"}, {"\x1b[1;1R\x1b[2;2R", ""},
      {"\x1b[5;10", "\x1b[5;10"}, {"R\x1b[0;0R", "R\x1b[0;0R"},
  };
  for (const auto& [text, keys] : cases) {
    EXPECT_EQ(WithoutCursorReports(text), keys) << text.substr(1);
  }
}

}  // namespace
}  // namespace comterm
