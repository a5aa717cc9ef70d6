/*
 * Tests TerminalFilter. It passes text and the listed terminal controls, rewrites some of them
 * into one canonical form, and drops everything else. Bytes that are not valid UTF-8 become
 * U+FFFD. Each table row is fed whole, in two pieces at many cut points, and byte by byte. The
 * parser's state between Feed calls must therefore give the same output as a single call.
 */
#include "console/vt/terminal_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace comterm {
namespace {

using namespace std::string_literals;

// A named input and the exact bytes the filter must emit for it.
struct Row {
  const char* name;
  std::string in;
  std::string out;
};

// Each call builds a fresh filter, so the parts of one input share parser state and separate
// inputs never do.
std::string FeedParts(const std::vector<std::string_view>& parts,
                      TerminalQueries queries = TerminalQueries::kPassToTerminal) {
  TerminalFilter filter(queries);
  std::string out;
  for (std::string_view part : parts) out += filter.Feed(part);
  return out;
}

// Every row gives the same output fed whole, cut in two at every byte boundary (at a
// stride for long inputs), and byte by byte.
void ExpectEverySplit(const Row& row) {
  const std::string_view in = row.in;
  EXPECT_EQ(FeedParts({in}), row.out) << row.name;
  // Inputs over 512 bytes are cut at about 97 points instead of at every byte. The 65546-byte OSC
  // row, for example, uses a stride of 65546 / 97 = 675.
  const std::size_t stride = in.size() > 512 ? in.size() / 97 : 1;
  for (std::size_t at = 1; at < in.size(); at += stride) {
    EXPECT_EQ(FeedParts({in.substr(0, at), in.substr(at)}), row.out)
        << row.name << " cut at " << at;
  }
  std::vector<std::string_view> bytes;
  for (std::size_t i = 0; i < in.size(); ++i) bytes.push_back(in.substr(i, 1));
  EXPECT_EQ(FeedParts(bytes), row.out) << row.name << " byte by byte";
}

// U+FFFD encoded in UTF-8, what the filter emits in place of invalid input.
const std::string kFffd = "\xef\xbf\xbd";

TEST(TerminalFilter, TextAndControls) {
  // BS, TAB, VT, FF, BEL, CR and LF pass; NUL, DEL and the other C0 controls are dropped. A cut
  // multibyte character gives one U+FFFD, even when ESC cuts it. Bytes that can never begin a
  // valid form give one each, so the overlong E0 80 80 gives three. A UTF-8 encoded C1 CSI becomes
  // ESC [, and other C1 controls vanish. Only G0/G1 designations of line drawing and ASCII, SO/SI
  // and the listed ESC finals survive.
  const Row rows[] = {
      {"text and line ends", "hello\r\nworld\r\n", "hello\r\nworld\r\n"},
      {"listed C0", "a\bb\tc\x0b\x0c\x07", "a\bb\tc\x0b\x0c\x07"},
      {"controls among long text", "0123456789abcdef\x7f 123456789abcde\x1f~0123456~\x1f",
       "0123456789abcdef 123456789abcde~0123456~"},
      {"other C0 and DEL dropped", "a\x00\x05\x7f\x01\x1c\x9b"s, "a" + kFffd},
      {"UTF-8", "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80"},
      {"cut character", "\xc3(", kFffd + "("},
      {"overlong", "\xe0\x80\x80|\xc0\xaf", kFffd + kFffd + kFffd + "|" + kFffd + kFffd},
      {"surrogate", "\xed\xa0\x80", kFffd + kFffd + kFffd},
      {"above U+10FFFF", "\xf4\x90\x80\x80|\xff", kFffd + kFffd + kFffd + kFffd + "|" + kFffd},
      {"unfinished before ESC", "\xe2\x94\x1b[1mx", kFffd + "\x1b[1mx"},
      {"C1 CSI in UTF-8",
       "\xc2\x9b"
       "31mx",
       "\x1b[31mx"},
      {"other C1 dropped",
       "a\xc2\x85"
       "b",
       "ab"},
      {"line drawing", "\x1b(0qq\x1b(B\x1b)0\x0eq\x0f", "\x1b(0qq\x1b(B\x1b)0\x0eq\x0f"},
      {"other charsets dropped", "\x1b(Ax\x1b)<y\x1b%Gz", "xyz"},
      {"listed ESC",
       "\x1b"
       "7\x1b"
       "8\x1b"
       "D\x1b"
       "E\x1bM\x1b=\x1b>",
       "\x1b"
       "7\x1b"
       "8\x1b"
       "D\x1b"
       "E\x1bM\x1b=\x1b>"},
      {"other ESC dropped",
       "\x1b#8\x1bH\x1bN\x1b\\\x1b"
       "6x",
       "x"},
      {"ESC before a non-ASCII character", "\x1b\xc3\xa9x", "x"},
  };
  for (const Row& row : rows) ExpectEverySplit(row);
}

TEST(TerminalFilter, ControlSequences) {
  // Parameters are rewritten: leading zeros go, values stop at 65535, and an empty field before
  // another becomes 0 (ESC[;5f gives 0;5). A sequence is dropped whole for more fields than its
  // command takes, a colon outside SGR, an intermediate byte, a late private marker, or an
  // unlisted final, mode or query. A mode list keeps only its listed modes. ESC[0c and ESC[>0c
  // lose the 0. A C0 inside a sequence is emitted at once and the sequence goes on. ESC restarts a
  // sequence, and CAN or SUB drop it.
  const Row rows[] = {
      {"cursor moves", "\x1b[5A\x1b[B\x1b[12C\x1b[D\x1b[E\x1b[2F\x1b[10G\x1b[3d\x1b[4`",
       "\x1b[5A\x1b[B\x1b[12C\x1b[D\x1b[E\x1b[2F\x1b[10G\x1b[3d\x1b[4`"},
      {"positions", "\x1b[H\x1b[2;3H\x1b[;5f", "\x1b[H\x1b[2;3H\x1b[0;5f"},
      {"too many fields", "\x1b[1;2;3H\x1b[1;2A\x1b[1;2;3;4;5T", ""},
      {"erase", "\x1b[J\x1b[0J\x1b[1J\x1b[2J\x1b[3J\x1b[K\x1b[2K\x1b[3K",
       "\x1b[J\x1b[0J\x1b[1J\x1b[2J\x1b[K\x1b[2K"},
      {"edits and scrolls", "\x1b[2L\x1b[M\x1b[3@\x1b[P\x1b[4X\x1b[S\x1b[2T",
       "\x1b[2L\x1b[M\x1b[3@\x1b[P\x1b[4X\x1b[S\x1b[2T"},
      {"values bounded", "\x1b[99999999999A\x1b[007B", "\x1b[65535A\x1b[7B"},
      {"colon outside SGR", "\x1b[1:2H", ""},
      {"scroll region", "\x1b[2;20r\x1b[r\x1b[1;2;3r", "\x1b[2;20r\x1b[r"},
      {"insert mode", "\x1b[4h\x1b[4l\x1b[20h\x1b[4;20h", "\x1b[4h\x1b[4l\x1b[4h"},
      {"private modes",
       "\x1b[?1h\x1b[?6h\x1b[?7l\x1b[?12h\x1b[?25l\x1b[?47h\x1b[?1047h"
       "\x1b[?1048h\x1b[?1049h\x1b[?2004h",
       "\x1b[?1h\x1b[?6h\x1b[?7l\x1b[?12h\x1b[?25l\x1b[?47h\x1b[?1047h"
       "\x1b[?1048h\x1b[?1049h\x1b[?2004h"},
      {"listed modes kept from several", "\x1b[?1000;25;1006h", "\x1b[?25h"},
      {"unlisted private modes",
       "\x1b[?3h\x1b[?5h\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1004h"
       "\x1b[?1005h\x1b[?1006h\x1b[?1015h\x1b[?2026h",
       ""},
      {"modifyOtherKeys", "\x1b[>4;2m\x1b[>4m", ""},
      {"intermediates", "\x1b[1 q\x1b[!p\x1b[?1$p\x1b[0\"q", ""},
      {"queries passed", "\x1b[5n\x1b[6n\x1b[c\x1b[0c\x1b[>c\x1b[>0c",
       "\x1b[5n\x1b[6n\x1b[c\x1b[c\x1b[>c\x1b[>c"},
      {"other queries", "\x1b[?6n\x1b[15n\x1b[n\x1b[=c\x1b[1c\x1b[>1c\x1b[0x", ""},
      {"C0 inside a sequence", "\x1b[1\r2A", "\r\x1b[12A"},
      {"ESC restarts", "\x1b[3\x1b[1mx", "\x1b[1mx"},
      {"CAN aborts",
       "\x1b[3\x18"
       "1mx",
       "1mx"},
      {"SUB aborts", "\x1b[?1049\x1ax", "x"},
      {"private marker late", "\x1b[1?h\x1b[1<mx", "x"},
      {"33 fields", "\x1b[" + std::string(64, ';') + "1mx", "x"},
      {"three intermediates", "\x1b(((0x", "x"},
  };
  for (const Row& row : rows) ExpectEverySplit(row);
}

TEST(TerminalFilter, Rendition) {
  // SGR keeps the listed attributes and colours in order. Colon subparameters become the semicolon
  // form, without the empty field in 38:2::10:20:30 or the 0 in 48:2:0:1:2:3. Unlisted attributes
  // such as 53, 6, 26 and 4:3 are left out, and a sequence left with nothing vanishes instead of
  // becoming ESC[0m. A colour with a missing or out-of-range part, like 38;5;256, drops the whole
  // sequence.
  const Row rows[] = {
      {"ESP-IDF log line", "\x1b[0;32mI (318) cpu_start: Starting scheduler\x1b[0m\r\n",
       "\x1b[0;32mI (318) cpu_start: Starting scheduler\x1b[0m\r\n"},
      {"empty SGR", "\x1b[m", "\x1b[0m"},
      {"attributes and resets", "\x1b[1;2;3;4;5;7;8;9;21;22;23;24;25;27;28;29m",
       "\x1b[1;2;3;4;5;7;8;9;21;22;23;24;25;27;28;29m"},
      {"16 colours keep their codes", "\x1b[31;91;41;101;39;49m", "\x1b[31;91;41;101;39;49m"},
      {"256 and direct", "\x1b[38;5;208;48;2;1;2;3m", "\x1b[38;5;208;48;2;1;2;3m"},
      {"colon forms", "\x1b[38:5:208m\x1b[38:2::10:20:30m\x1b[48:2:10:20:30m\x1b[48:2:0:1:2:3m",
       "\x1b[38;5;208m\x1b[38;2;10;20;30m\x1b[48;2;10;20;30m\x1b[48;2;1;2;3m"},
      {"unlisted attributes left out", "\x1b[1;53;6;4:3;26m\x1b[53m", "\x1b[1m"},
      {"malformed colours drop the sequence",
       "\x1b[1;38;5m\x1b[38;5;256m\x1b[38;3;1m\x1b[38;2;1;2m\x1b[48:5m\x1b[38:2:1:2:3:4:5:6mx",
       "x"},
  };
  for (const Row& row : rows) ExpectEverySplit(row);
}

// What a hostile device or a shared lab line may send: none of it reaches the terminal, and
// the text after it shows.
TEST(TerminalFilter, HostileStream) {
  // OSC, DCS, APC, PM and SOS strings are swallowed whether ESC or a UTF-8 C1 opens them, and CAN
  // ends one. An OSC ends at BEL or ST, and controls inside it do not end it early. A DCS runs
  // past a BEL to its ST. A raw 0x9D byte is invalid UTF-8: it shows as U+FFFD, and what follows
  // it is plain text. Window operations, scrollback erase, mouse and focus modes, ENQ, DECRQM and
  // XTVERSION leave nothing behind.
  const Row rows[] = {
      {"OSC 52 clipboard",
       "\x1b]52;c;ZWNobyBoaQ==\x07"
       "after",
       "after"},
      {"OSC 0 title, ST", "\x1b]0;pwned\x1b\\after", "after"},
      {"OSC with controls inside",
       "\x1b]0;a\nb\r\x07"
       "after",
       "after"},
      {"OSC 8 hyperlink", "\x1b]8;;http://evil/\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"C1 OSC in UTF-8",
       "\xc2\x9d"
       "52;c;eA==\xc2\x9c"
       "after",
       "after"},
      {"raw 8-bit C1 is not a control",
       "\x9d"
       "0;t\x07",
       kFffd + "0;t\x07"},
      {"CSI 21 t title report", "\x1b[21tafter", "after"},
      {"window operations", "\x1b[8;50;100t\x1b[14t\x1b[9;1tafter", "after"},
      {"DCS $q", "\x1bP$qm\x1b\\after", "after"},
      {"DCS with BEL inside",
       "\x1bP1$r\x07"
       "0m\x1b\\after",
       "after"},
      {"C1 DCS",
       "\xc2\x90"
       "1$r0m\xc2\x9c"
       "after",
       "after"},
      {"APC", "\x1b_Gf=100;AAAA\x1b\\after", "after"},
      {"PM and SOS", "\x1b^x\x07y\x1b\\\x1bXz\x1b\\after", "after"},
      {"CSI 3 J scrollback", "\x1b[3Jafter", "after"},
      {"mouse and focus", "\x1b[?1000h\x1b[?1006h\x1b[?1004hafter", "after"},
      {"CAN in an OSC",
       "\x1b]52;c;ZWNobw\x18"
       "after",
       "after"},
      {"ENQ answerback",
       "\x05"
       "after",
       "after"},
      {"DECRQM and XTVERSION", "\x1b[?2004$p\x1b[>0qafter", "after"},
      {"colour query",
       "\x1b]11;?\x07"
       "after",
       "after"},
  };
  for (const Row& row : rows) ExpectEverySplit(row);
}

TEST(TerminalFilter, LongOscEndedByBel) {
  // The parser holds nothing on the heap, so no string from the line can make it grow.
  static_assert(std::is_trivially_copyable_v<TerminalParser>);
  // With a stride of 675 many cuts fall inside the 64 KiB body, and each split must still give
  // only the text after BEL.
  ExpectEverySplit({"OSC of 64 KiB",
                    "\x1b]0;" + std::string(65536, 'A') +
                        "\x07"
                        "after",
                    "after"});
}

TEST(TerminalFilter, QueriesCanBeDropped) {
  // kDrop removes the status, cursor position and device attribute queries that kPassToTerminal
  // lets through.
  EXPECT_EQ(FeedParts({"\x1b[5n\x1b[6n\x1b[c\x1b[>cx"}, TerminalQueries::kDrop), "x");
}

TEST(TerminalFilter, SafeReset) {
  // ESC c is not passed itself. The filter undoes what the line set: it resets the scroll region
  // with a cursor save and restore around it, resets the rendition and shows the cursor. It then
  // homes the cursor and clears the screen.
  ExpectEverySplit({"ESC c undoes what the line set and clears the screen",
                    "\x1b[31m\x1b[?25l\x1b[3;9r\x1b"
                    "c",
                    "\x1b[31m\x1b[?25l\x1b[3;9r"
                    "\x1b"
                    "7\x1b[r\x1b"
                    "8\x1b[0m\x1b[?25h\x1b[H\x1b[2J"});
  TerminalFilter filter(TerminalQueries::kPassToTerminal);
  filter.Feed(
      "\x1b[?1049h\x1b[?1h\x1b(0\x1b"
      "c");
  // After ESC c nothing is left to reset, not even the alternate screen, cursor keys or line
  // drawing set before it.
  EXPECT_EQ(filter.Line().Resets(), "");
}

}  // namespace
}  // namespace comterm
