// The line reader over the in-memory console: editing keys, echo and the finished line.
#include <gtest/gtest.h>

#include <string>

#include "console/console_init.h"
#include "console/keyboard.h"
#include "console/pc_key_codes.h"
#include "console/screen_output.h"
#include "fakes/fake_console_input.h"
#include "fakes/fake_console_output.h"

namespace comterm {
namespace {

using testing::FakeConsoleInput;
using testing::FakeConsoleOutput;

class ConsoleReadTest : public ::testing::Test {
 protected:
  // The screen is 20 columns by 3 rows with the window covering all of it. The cursor starts at
  // column 2 before InitConsole, so the echoed text begins after two blank cells, which is why
  // every expected Row(0) starts with two spaces.
  ConsoleReadTest() : output_({20, 3}, {0, 0, 19, 2}) {
    output_.set_cursor({2, 0});
    InitConsole(output_, input_);
  }

  void Type(const std::string& text) {
    // Each character goes in as a key carrying only its character, with virtual key and scan code
    // 0. A "\r" is therefore plain Enter, and "\b" is Backspace.
    for (char c : text) input_.PressKey(0, 0, c);
  }
  // Editing keys are sent with just a scan code and the enhanced flag, and no character.
  void Press(std::uint16_t scan) { input_.PressKey(0, scan, 0, kEnhancedKey); }

  // Runs StandardInput's read hook and returns the line it read.
  std::string ReadLine() {
    StandardInput.Read(StandardInput);
    // The line is taken from the first Count bytes of Buffer, since the buffer has no terminator.
    return std::string(StandardInput.Buffer.data(), StandardInput.Count);
  }
  std::string Row(int y) { return output_.Row(y, 0, 19); }

  FakeConsoleOutput output_;
  FakeConsoleInput input_;
};

TEST_F(ConsoleReadTest, TypedLineIsEchoedAndEndsWithCrLf) {
  Type("abc\r");
  EXPECT_EQ(ReadLine(), "abc\r\n");
  // After a read, Position is back at 0, so the caller consumes the line from its first byte.
  EXPECT_EQ(StandardInput.Position, 0u);
  EXPECT_EQ(Row(0), "  abc               ");
  EXPECT_EQ(output_.cursor().X, 0);
  EXPECT_EQ(output_.cursor().Y, 1);
  EXPECT_EQ(output_.output_code_page(), 437u);  // restored
}

TEST_F(ConsoleReadTest, CursorKeysMoveAndTypingOverwrites) {
  Type("abcd");
  // Trace: "abcd" leaves the cursor at index 4. Two Lefts move it to 2, X overwrites c and moves
  // to 3, Home goes to 0, and Y overwrites a. Right moves to 2, End moves to 4, and e is appended,
  // giving "YbXde".
  Press(kScanLeft);
  Press(kScanLeft);
  Type("X");
  Press(kScanHome);
  Type("Y");
  Press(kScanRight);
  Press(kScanEnd);
  Type("e");
  input_.PressKey(kVkReturn, kScanEnter, 13, kEnhancedKey);  // keypad Enter
  EXPECT_EQ(ReadLine(), "YbXde\r\n");
  EXPECT_EQ(Row(0), "  YbXde             ");
}

TEST_F(ConsoleReadTest, BackspaceAndCtrlSEraseOnlyAtTheEnd) {
  Type("abc\b");
  // "abc\b" leaves "ab", and this Left puts the cursor on b, away from the end.
  Press(kScanLeft);
  Type("\x13");  // Ctrl+S away from the end: nothing
  Press(kScanEnd);
  // At the end of the line, Ctrl+S removes the b as Backspace would, leaving "a".
  Type("\x13\r");
  EXPECT_EQ(ReadLine(), "a\r\n");
  EXPECT_EQ(Row(0), "  a                 ");
}

TEST_F(ConsoleReadTest, EscapeAndCtrlYEraseTheWholeLine) {
  Type("abc");
  Press(kScanHome);
  // The strings are split because d, e and f are hex digits and would otherwise be swallowed into
  // the \x escape before them. Escape clears "abc" even though the cursor is at Home, and Ctrl+Y
  // then clears "de".
  Type(
      "\x1b"
      "de\x19"
      "f\r");
  EXPECT_EQ(ReadLine(), "f\r\n");
  EXPECT_EQ(Row(0), "  f                 ");
}

TEST_F(ConsoleReadTest, KeypadSlashIsASlashAndOtherSpecialKeysAreIgnored) {
  Type("a\x1a");  // Ctrl+Z: ignored
  // The keypad slash arrives as an enhanced key carrying '/', and it is kept as a character. F1
  // has no character and is dropped.
  input_.PressKey(kVkDivide, kScanSlash, '/', kEnhancedKey);
  Press(kScanF1);
  Type("b\r");
  EXPECT_EQ(ReadLine(), "a/b\r\n");
}

TEST_F(ConsoleReadTest, LineHoldsAtMost254BytesBeforeItsEnd) {
  Type(std::string(300, 'x') + "\r");
  // Only the first 254 of the 300 bytes are kept, and CR LF is still added, so the result is 256
  // bytes long.
  EXPECT_EQ(ReadLine(), std::string(254, 'x') + "\r\n");
}

}  // namespace
}  // namespace comterm
