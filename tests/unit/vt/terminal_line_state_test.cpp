/*
 * Tests the line state a TerminalFilter keeps from what it passes. Resets gives the bytes that
 * undo everything the line changed. OwnLineResets and ResumeAfterOwnLine give what clears and then
 * restores that state around the program's own output. Two key modes are exposed as fields. Each
 * row is checked at every cut point, so the state must survive split feeds.
 */
#include "console/vt/terminal_line_state.h"

#include <gtest/gtest.h>

#include <string>

#include "console/vt/terminal_filter.h"

namespace comterm {
namespace {

struct Row {
  const char* in;
  const char* resets;
};

// cut runs from 0 to the full length, so one of the two Feed calls may be empty.
std::string ResetsAfter(std::string_view in, std::size_t cut) {
  TerminalFilter filter(TerminalQueries::kPassToTerminal);
  filter.Feed(in.substr(0, cut));
  filter.Feed(in.substr(cut));
  return filter.Line().Resets();
}

TEST(TerminalLineState, ResetsExactlyWhatTheLineChanged) {
  // A mode that is set and then unset needs no reset, and modes 12, 1048 and 1000 never add one.
  // Resets come in a fixed order: scroll region first, alternate screen last. Here 1047 is left
  // before 47.
  const Row rows[] = {
      {"plain text\r\n", ""},
      {"\x1b[31m", "\x1b[0m"},
      {"\x1b[31m\x1b[0m", ""},
      {"\x1b[31m\x1b[39m", ""},
      {"\x1b[?1049h", "\x1b[?1049l"},
      {"\x1b[?1049h\x1b[?1049l", ""},
      {"\x1b[?47h\x1b[?1047h", "\x1b[?1047l\x1b[?47l"},
      {"\x1b[?25l", "\x1b[?25h"},
      {"\x1b[?25l\x1b[?25h", ""},
      {"\x1b[5;10r",
       "\x1b"
       "7\x1b[r\x1b"
       "8"},
      {"\x1b[5;10r\x1b[r", ""},
      {"\x1b[?1h\x1b=", "\x1b[?1l\x1b>"},
      {"\x1b(0\x1b)0\x0e", "\x1b(B\x1b)B\x0f"},
      {"\x1b(0\x1b(B", ""},
      {"\x1b[?2004h", "\x1b[?2004l"},
      {"\x1b[4h", "\x1b[4l"},
      {"\x1b[?7l", "\x1b[?7h"},
      {"\x1b[?6h", "\x1b[?6l"},
      {"\x1b[?12h\x1b[?1048h\x1b[?1000h", ""},
      // ESC 8 and leaving 1049 restore what ESC 7 and entering 1049 saved.
      {"\x1b[1m\x1b"
       "7\x1b[0m\x1b"
       "8",
       "\x1b[0m"},
      {"\x1b[32m\x1b[?1049h\x1b[0m\x1b[?1049l", "\x1b[0m"},
      {"\x1b"
       "7\x1b(0\x1b[?6h\x1b"
       "8",
       ""},
      // A dropped sequence changes nothing.
      {"\x1b[38;5;300m\x1b[?1000;1004h", ""},
      {"\x1b[?1049h\x1b[?25l\x1b[2;23r\x1b[1;33m\x1b[?1h",
       "\x1b"
       "7\x1b[r\x1b"
       "8\x1b[0m\x1b[?1l\x1b[?25h\x1b[?1049l"},
  };
  for (const Row& row : rows) {
    const std::string_view in = row.in;
    for (std::size_t cut = 0; cut <= in.size(); ++cut) {
      EXPECT_EQ(ResetsAfter(in, cut), row.resets)
          << "input " << testing::PrintToString(in) << " cut at " << cut;
    }
  }
}

TEST(TerminalLineState, OwnLineResetsAndResume) {
  TerminalFilter filter(TerminalQueries::kPassToTerminal);
  EXPECT_EQ(filter.Line().OwnLineResets(), "");
  EXPECT_EQ(filter.Line().ResumeAfterOwnLine(), "");
  filter.Feed("\x1b[?1049h\x1b[1;4;38;5;208;41m\x1b(0\x1b)0\x0e\x1b[4h\x1b[?25l");
  // Only rendition, G0, the shift state and insert mode are cleared; the alternate screen, G1 and
  // cursor visibility stay. The resume rebuilds SGR starting from 0.
  EXPECT_EQ(filter.Line().OwnLineResets(), "\x1b[0m\x1b(B\x0f\x1b[4l");
  EXPECT_EQ(filter.Line().ResumeAfterOwnLine(), "\x1b[0;1;4;38;5;208;41m\x1b(0\x0e\x1b[4h");
}

TEST(TerminalLineState, KeyModesTheRelayReads) {
  TerminalFilter filter(TerminalQueries::kPassToTerminal);
  // cursor_keys_application follows private mode 1 and bracketed_paste follows 2004, even when one
  // sequence sets both.
  EXPECT_FALSE(filter.Line().cursor_keys_application);
  EXPECT_FALSE(filter.Line().bracketed_paste);
  filter.Feed("\x1b[?1;2004h");
  EXPECT_TRUE(filter.Line().cursor_keys_application);
  EXPECT_TRUE(filter.Line().bracketed_paste);
  filter.Feed("\x1b[?1l");
  EXPECT_FALSE(filter.Line().cursor_keys_application);
}

}  // namespace
}  // namespace comterm
