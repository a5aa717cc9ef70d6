// The VT terminal backend: glyphs for every byte, the exact bytes a statement sends, and
// the start-up question for the cursor, over pipes and pseudo-terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/console_init.h"
#include "console/posix/console_output.h"
#include "console/screen_output.h"
#include "console/screen_writer.h"
#include "console/vt/cursor_moves.h"
#include "console/vt/glyphs.h"
#include "fakes/fake_console_input.h"
#include "harness/pty_pair.h"
#include "vt_statement_fixture.h"

namespace comterm {
namespace {

using testing::ReadAvailable;
using testing::VtStatementTest;

using namespace std::chrono_literals;

// The cases sample each kind of byte: control bytes 0 to 31 shown as picture glyphs, printable
// ASCII as itself, 127, the range 0x80 to 0x9F where some bytes map to characters and others to
// U+FFFD, and the upper half as Latin-1 letters and the no-break space.
TEST(VtGlyphTest, EachByteHasItsGlyph) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, " "},         {1, "☺"},         {7, "•"},         {8, "◘"},         {9, "○"},
      {10, "◙"},        {13, "♪"},        {27, "←"},        {31, "▼"},        {'A', "A"},
      {127, "⌂"},       {0x80, "€"},      {0x81, "\uFFFD"}, {0x8D, "\uFFFD"}, {0x8F, "\uFFFD"},
      {0x90, "\uFFFD"}, {0x9D, "\uFFFD"}, {0x9B, "›"},      {0x9F, "Ÿ"},      {0xA0, "\u00A0"},
      {0xE9, "é"},      {0xFF, "ÿ"}};
  for (const auto& [byte, glyph] : cases) {
    // The byte is streamed into the failure message so a failing entry can be found in the table.
    EXPECT_EQ(VtGlyph(static_cast<std::uint8_t>(byte)), glyph) << byte;
  }
}

// All 256 bytes are checked, so no glyph can reach the terminal as a control: each UTF-8 byte must
// be at least 0x20 and not DEL, and a C2 lead byte must not be followed by 80 to 9F.
TEST(VtGlyphTest, NoGlyphHoldsAControlCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view glyph = VtGlyph(static_cast<std::uint8_t>(byte));
    ASSERT_FALSE(glyph.empty()) << byte;
    for (std::size_t i = 0; i < glyph.size(); ++i) {
      const auto c = static_cast<unsigned char>(glyph[i]);
      // Lead and continuation bytes of multi-byte UTF-8 are all 0x80 or more, so this check only
      // catches single C0 bytes and DEL.
      EXPECT_TRUE(c >= 0x20 && c != 0x7F) << byte;
      // C1 controls U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
      if (c == 0xC2 && i + 1 < glyph.size()) {
        // For example, the glyph of 0xA0 is U+00A0, encoded C2 A0, which passes; a glyph of U+009B
        // would be C2 9B and fail.
        EXPECT_GE(static_cast<unsigned char>(glyph[i + 1]), 0xA0) << byte;
      }
    }
  }
}

TEST_F(VtStatementTest, CellsFollowingEachOtherNeedNoAddressing) {
  Start({10, 3}, {0, 0});
  // The cells follow the cursor from 0,0, so no addressing goes out; ESC goes out as its glyph ←
  // (E2 86 90), so the terminal reads "[2J" as plain text, not as a clear-screen command.
  EXPECT_EQ(Statement("ab\x1b[2J"), "ab\xe2\x86\x90[2J");
}

TEST_F(VtStatementTest, ControlBytesGoOutAsThemselvesWhereTheyMoveTheCursorAlike) {
  Start({10, 5}, {0, 1});
  EXPECT_EQ(Statement("hi\r\nyo"), "hi\r\nyo");
  // After "yo" the cursor is at column 2; two backspaces bring it to column 0, and the shortest
  // move there is one CR rather than two BS bytes.
  EXPECT_EQ(Statement("\b\b"), "\r");
  // The backspace moves from column 2 to column 1, where a single BS is the shortest move, and "c"
  // then overwrites "b".
  EXPECT_EQ(Statement("ab\bc"), "ab\bc");
  // Over a pipe a line feed keeps the column.
  Statement("\r");
  // The CR above returned to column 0; after "p" the cursor is at column 1, and a bare LF keeps
  // that column over a pipe, so "\n" alone reaches the cell under it.
  EXPECT_EQ(Statement("p\nq"), "p\nq");
}

TEST_F(VtStatementTest, BottomRightCellScrollsWithALineFeed) {
  Start({4, 2}, {0, 1});
  // On a 4x2 screen starting on row 1, the bottom row, "d" fills the bottom-right cell and the
  // writer follows it with CR LF, so the terminal scrolls and its cursor is known to be at column
  // 0.
  EXPECT_EQ(Statement("abcd"), "abcd\r\n");
}

TEST_F(VtStatementTest, ALongStatementIsOneWriteAtItsEnd) {
  Start({80, 24}, {0, 0});
  // 300 bytes are more than one 256-byte hand-off, yet the writer keeps them all until EndWrite.
  PutText(ScreenOutput, std::string(300, 'z'));
  // The first 256 bytes were handed to the writer already, yet nothing is written yet.
  EXPECT_EQ(ReadAvailable(pipe_[0]), "");
  EndWrite(ScreenOutput);
  // A glyph in the last column leaves the terminal waiting to wrap: CR LF goes on.
  const std::string row(80, 'z');
  // 3 × 80 = 240 cells fill three rows, each followed by CR LF; the remaining 60 cells are
  // row.substr(20).
  EXPECT_EQ(ReadAvailable(pipe_[0]), row + "\r\n" + row + "\r\n" + row + "\r\n" + row.substr(20));
}

TEST_F(VtStatementTest, OtherAttributesBecomeColours) {
  Start({4, 2}, {0, 0});
  const std::uint16_t yellow_on_blue = 0x1E;
  std::uint32_t written = 0;
  vt_->WriteConsoleOutputCharacterA(1, "x", 1, {0, 0}, &written);
  vt_->WriteConsoleOutputAttribute(1, &yellow_on_blue, 1, {0, 0}, &written);
  vt_->SetConsoleCursorPosition(1, {1, 0});
  vt_->FlushOutput(1);
  // The expected bytes show the cell twice: plain "x", then a BS back to it, the SGR sequence for
  // the attribute, and "x" again.
  EXPECT_EQ(ReadAvailable(pipe_[0]), "x\b\x1b[0;93;44mx");
}

TEST(VtCursorMoveTest, TheShortestBytesThatMoveTheCursor) {
  // kPipe: a line feed keeps the column and a carriage return stays on its row.
  constexpr VtLineMode kPipe{};
  constexpr VtLineMode kNewLine{true, false};  // a line feed returns to the left edge
  // kCrIsLf: a carriage return also moves down, so column 0 of the same row needs absolute
  // addressing.
  constexpr VtLineMode kCrIsLf{false, true};
  struct Case {
    Coord from;
    Coord to;
    VtLineMode mode;
    std::string bytes;
  };
  // Width is 10, so column 10 is the state after a glyph in the last column; -1,-1 is an unknown
  // cursor, reached only by absolute addressing. Relative counts are distances, e.g. 5 to 9 is
  // "\x1b[4C", while absolute positions are 1-based with a column of 1 left out, e.g. 0,4 is
  // "\x1b[5H".
  const std::vector<Case> cases = {
      {{5, 2}, {0, 2}, kPipe, "\r"},           {{5, 2}, {4, 2}, kPipe, "\b"},
      {{5, 2}, {6, 2}, kPipe, "\x1b[C"},       {{5, 2}, {9, 2}, kPipe, "\x1b[4C"},
      {{9, 2}, {1, 2}, kPipe, "\x1b[8D"},      {{9, 2}, {0, 2}, kPipe, "\r"},
      {{5, 2}, {0, 3}, kPipe, "\r\n"},         {{5, 2}, {5, 3}, kPipe, "\n"},
      {{5, 2}, {5, 3}, kNewLine, "\x1b[4;6H"}, {{5, 2}, {0, 4}, kNewLine, "\x1b[5H"},
      {{5, 2}, {0, 3}, kNewLine, "\r\n"},      {{5, 2}, {0, 2}, kCrIsLf, "\x1b[3H"},
      {{5, 2}, {3, 2}, kCrIsLf, "\x1b[2D"},    {{5, 2}, {0, 3}, kCrIsLf, "\x1b[4H"},
      {{10, 2}, {0, 3}, kPipe, "\r\n"},       // waiting to wrap after the last column
      {{10, 2}, {9, 2}, kPipe, "\r\x1b[9C"},  // no relative move from there
      {{10, 2}, {9, 3}, kPipe, "\r\n\x1b[9C"}, {{10, 2}, {3, 3}, kCrIsLf, "\x1b[4;4H"},
      {{-1, -1}, {0, 0}, kPipe, "\x1b[H"},     {{-1, -1}, {0, 4}, kPipe, "\x1b[5H"},
      {{3, 4}, {3, 1}, kPipe, "\x1b[2;4H"},
  };
  for (const Case& c : cases) {
    std::string out;
    // The 10 is the screen width the move is computed for.
    AppendCursorMove(out, c.from, c.to, 10, c.mode);
    EXPECT_EQ(out, c.bytes) << c.from.X << "," << c.from.Y << " -> " << c.to.X << "," << c.to.Y;
  }
}

TEST(CursorReportTest, LastCompleteReplyCounts) {
  struct Case {
    std::string reply;
    std::optional<std::pair<int, int>> cursor;  // column, row; 0-based
  };
  // The reply is 1-based row;column, so "5;10" is column 9, row 4. Typed bytes before a reply are
  // skipped, the later of two replies wins, and an unended reply, zero values, a single number or
  // empty input give nothing.
  const std::vector<Case> cases = {
      {"\x1b[5;10R", {{9, 4}}},    {"typed\x1b[1;1R", {{0, 0}}}, {"\x1b[2;3R\x1b[4;5R", {{4, 3}}},
      {"\x1b[5;10", std::nullopt}, {"\x1b[0;0R", std::nullopt},  {"\x1b[5R", std::nullopt},
      {"", std::nullopt}};
  for (const Case& c : cases) {
    const std::optional<Coord> found = ParseCursorReport(c.reply);
    ASSERT_EQ(found.has_value(), c.cursor.has_value()) << c.reply.substr(1);
    if (found) {
      EXPECT_EQ(found->X, c.cursor->first);
      EXPECT_EQ(found->Y, c.cursor->second);
    }
  }
}

TEST(QueryTerminalTest, TakesTheWindowSizeAndTheReportedCursor) {
  testing::PtyPair pty;
  winsize size{};
  size.ws_col = 30;
  size.ws_row = 8;
  // The size is set on the master and the reply written before the query, so it is already waiting
  // when QueryTerminal reads the slave.
  ioctl(pty.master(), TIOCSWINSZ, &size);
  pty.Write("\x1b[7;12R");
  const VtStartState start = QueryTerminal(pty.slave(), pty.slave(), 5000ms);
  EXPECT_EQ(start.size.X, 30);
  EXPECT_EQ(start.size.Y, 8);
  // The reply "7;12" gives column 11, row 6 once made 0-based.
  EXPECT_EQ(start.cursor.X, 11);
  EXPECT_EQ(start.cursor.Y, 6);
  // The query sends only the cursor position request "\x1b[6n".
  EXPECT_EQ(pty.ReadUntilQuiet(10ms), "\x1b[6n");
}

TEST(QueryTerminalTest, WithoutAReplyStartsAFreshBottomLine) {
  testing::PtyPair pty;
  // With no reply within 1 ms, the cursor is taken to be at column 0 of the bottom row.
  const VtStartState start = QueryTerminal(pty.slave(), pty.slave(), 1ms);
  EXPECT_EQ(start.cursor.X, 0);
  EXPECT_EQ(start.cursor.Y, start.size.Y - 1);
  // CR LF follows the query so the terminal's cursor really starts a new line at column 0, as
  // assumed.
  EXPECT_EQ(pty.ReadUntilQuiet(10ms), "\x1b[6n\r\n");
}

TEST(VtConsoleOutputTest, LeavesTheTerminalOnAFreshLine) {
  testing::PtyPair pty;
  {
    VtConsoleOutput vt(pty.slave(), VtStartState{{10, 3}, {0, 0}});
    // No FlushOutput is called: the move goes out when vt is destroyed at the end of the block.
    vt.SetConsoleCursorPosition(1, {3, 0});
  }
  // The pending move of three columns is sent, then CR LF leaves the terminal at column 0 of a new
  // line.
  EXPECT_EQ(pty.ReadUntilQuiet(10ms), "\x1b[3C\r\n");
}

}  // namespace
}  // namespace comterm
