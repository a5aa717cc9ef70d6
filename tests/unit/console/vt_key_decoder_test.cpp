/*
 * VtKeyDecoder turns bytes read from a VT terminal into key event records shaped like those a PC
 * console reports: virtual key, scan code, character and modifier state. Feed takes one read with
 * a millisecond time and returns the keys it completes. Bytes that may still grow, such as a lone
 * ESC or an unfinished UTF-8 character, are held. Expire, called with a later time, releases what
 * a quiet gap has settled, and Holding says whether anything is still kept.
 */
#include "console/vt/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/pc_key_codes.h"

namespace comterm {
namespace {

constexpr std::uint32_t S = kShiftPressed;
constexpr std::uint32_t A = kLeftAltPressed;
constexpr std::uint32_t C = kLeftCtrlPressed;
constexpr std::uint32_t E = kEnhancedKey;

// The four compared fields of a record. The defaulted == and the << below let EXPECT_EQ compare
// whole key lists and print them on failure.
struct Key {
  int vk, scan, ch;
  std::uint32_t state;
  bool operator==(const Key&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Key& k) {
  // The state is printed in hex because it is a set of bits, then the stream goes back to decimal.
  return os << "{" << k.vk << "," << k.scan << "," << k.ch << ",0x" << std::hex << k.state
            << std::dec << "}";
}

Key Of(const KeyEventRecord& r) {
  // Every record must be a single key-down, since the decoder never reports releases or repeats.
  EXPECT_EQ(r.bKeyDown, 1);
  EXPECT_EQ(r.wRepeatCount, 1);
  // The character goes through unsigned char so bytes above 127, such as 0xe9, compare as 233
  // rather than as a negative value.
  return {r.wVirtualKeyCode, r.wVirtualScanCode, static_cast<unsigned char>(r.AsciiChar),
          r.dwControlKeyState};
}

// Feeds the reads 1 ms apart, then lets the input stay quiet, and collects every key.
std::vector<Key> Decode(const std::vector<std::string>& reads) {
  VtKeyDecoder decoder;
  std::vector<Key> keys;
  std::uint32_t now = 1000;
  for (const std::string& read : reads) {
    for (const KeyEventRecord& r : decoder.Feed(read, now++)) keys.push_back(Of(r));
  }
  // The last read was at now minus 1, so this expiry comes one millisecond past the gap after the
  // final byte, which settles anything still held.
  for (const KeyEventRecord& r : decoder.Expire(now + VtKeyDecoder::kEscapeGapMs)) {
    keys.push_back(Of(r));
  }
  // Every case must end fully resolved, with nothing still held.
  EXPECT_FALSE(decoder.Holding());
  return keys;
}

struct Case {
  const char* name;
  std::vector<std::string> reads;
  std::vector<Key> keys;
};

// A cursor key, with the modifiers `state` besides the enhanced bit.
Key Cursor(int vk, int scan, std::uint32_t state = 0) {
  return {vk, scan, 0, E | state};
}

const Key kUp = Cursor(kVkUp, kScanUp), kDown = Cursor(kVkDown, kScanDown);
const Key kRight = Cursor(kVkRight, kScanRight), kLeft = Cursor(kVkLeft, kScanLeft);
const Key kHome = Cursor(kVkHome, kScanHome), kEnd = Cursor(kVkEnd, kScanEnd);
const Key kPgUp = Cursor(kVkPrior, kScanPageUp), kPgDn = Cursor(kVkNext, kScanPageDown);
const Key kIns = Cursor(kVkInsert, kScanInsert), kDel = Cursor(kVkDelete, kScanDelete);
const Key kEscape{kVkEscape, kScanEscape, 27, 0};
const Key kEnter{kVkReturn, kScanEnter, '\r', 0};
// What a character without a Windows-1252 byte becomes.
const Key kQuestionMark{kVkSlash, kScanSlash, '?', S};

Key F(int n, std::uint32_t state = 0) {
  // Virtual keys run on without a break from F1, but the scan codes jump after F10. For example,
  // F(12) has scan kScanF11 + 1.
  return {kVkF1 + n - 1, n <= 10 ? kScanF1 + n - 1 : kScanF11 + n - 11, 0, state};
}

TEST(VtKeyDecoderTest, ByteSequencesGiveTheKeysAPcConsoleReports) {
  const Key x{'X', 45, 'x', 0};
  // Each string in reads is one Feed. In the modifier cases, the parameter after ';' is 1 plus the
  // modifier bits: 2 is Shift, 3 is Alt, 5 is Ctrl and 7 is Alt with Ctrl, as in "\x1b[1;7D". The
  // form "\x1bO5S" carries 5 straight after the O, giving F4 with Ctrl.
  const Case cases[] = {
      {"letters and Shift", {"aZ"}, {{'A', 30, 'a', 0}, {'Z', 44, 'Z', S}}},
      {"digits and symbols",
       {"1!/ "},
       {{'1', kScan1, '1', 0},
        {'1', kScan1, '!', S},
        {kVkSlash, kScanSlash, '/', 0},
        {kVkSpace, 57, ' ', 0}}},
      {"Enter", {"\r"}, {kEnter}},
      {"Backspace as DEL and BS",
       {"\x7f\b"},
       {{kVkBack, kScanBackspace, 8, 0}, {kVkBack, kScanBackspace, 8, 0}}},
      {"Tab", {"\t"}, {{kVkTab, kScanTab, 9, 0}}},
      {"Shift+Tab", {"\x1b[Z"}, {{kVkTab, kScanTab, 9, S}}},
      {"Ctrl+letters", {"\x01\x03\x1a"}, {{'A', 30, 1, C}, {'C', 46, 3, C}, {'Z', 44, 26, C}}},
      {"Ctrl+@ gives character 0", {std::string(1, '\0')}, {{'2', 3, 0, C | S}}},
      {"Ctrl+]", {"\x1d"}, {{kVkRightBracket, 27, 0x1d, C}}},
      {"Ctrl+\\, Ctrl+^ and Ctrl+_",
       {"\x1c\x1e\x1f"},
       {{kVkBackslash, 43, 0x1c, C}, {'6', 7, 0x1e, C | S}, {kVkMinus, 12, 0x1f, C | S}}},
      {"lone ESC after the quiet gap", {"\x1b"}, {kEscape}},
      {"ESC ESC is two Escapes", {"\x1b\x1b"}, {kEscape, kEscape}},
      {"Alt+a",
       {"\x1b"
        "a"},
       {{'A', 30, 'a', A}}},
      {"Alt+1",
       {"\x1b"
        "1"},
       {{'1', kScan1, '1', A}}},
      {"Alt+[ when nothing follows", {"\x1b["}, {{kVkLeftBracket, 26, '[', A}}},
      {"Alt+O when nothing follows", {"\x1bO"}, {{'O', 24, 'O', A | S}}},
      {"xterm cursor keys",
       {"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F"},
       {kUp, kDown, kRight, kLeft, kHome, kEnd}},
      {"application cursor keys", {"\x1bOA\x1bOD\x1bOH\x1bOF"}, {kUp, kLeft, kHome, kEnd}},
      {"VT220 block",
       {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~"},
       {kHome, kIns, kDel, kEnd, kPgUp, kPgDn, kHome, kEnd}},
      {"F1-F4 xterm", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {F(1), F(2), F(3), F(4)}},
      {"F1-F12 VT220",
       {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"
        "\x1b[23~\x1b[24~"},
       {F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12)}},
      {"F1-F5 Linux console",
       {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
       {F(1), F(2), F(3), F(4), F(5)}},
      {"modifiers on cursor keys",
       {"\x1b[1;2A\x1b[1;3B\x1b[1;5C\x1b[1;7D"},
       {Cursor(kVkUp, kScanUp, S), Cursor(kVkDown, kScanDown, A), Cursor(kVkRight, kScanRight, C),
        Cursor(kVkLeft, kScanLeft, A | C)}},
      {"modifiers on the VT220 block",
       {"\x1b[3;3~\x1b[5;5~"},
       {Cursor(kVkDelete, kScanDelete, A), Cursor(kVkPrior, kScanPageUp, C)}},
      {"modifiers on function keys",
       {"\x1b[1;2P\x1b[15;5~\x1b[24;3~\x1bO5S"},
       {F(1, S), F(5, C), F(12, A), F(4, C)}},
      {"keypad Enter", {"\x1bOM"}, {{kVkReturn, kScanEnter, 13, E}}},
      {"UTF-8 to Windows-1252", {"\xc3\xa9\xe2\x82\xac"}, {{0, 0, 0xe9, 0}, {0, 0, 0x80, 0}}},
      {"UTF-8 without a Windows-1252 byte", {"\xe4\xb8\xad"}, {kQuestionMark}},
      {"UTF-8 C1 control and overlong NUL",
       {"\xc2\x9b\xc0\x80"},
       {kQuestionMark, kQuestionMark, kQuestionMark}},
      {"UTF-8 cut short by a byte",
       {"\xc3"
        "a"},
       {kQuestionMark, {'A', 30, 'a', 0}}},
      {"UTF-8 unfinished when input goes quiet", {"\xe2\x82"}, {kQuestionMark}},
      {"Alt with a UTF-8 character", {"\x1b\xc3\xa9"}, {{0, 0, 0xe9, A}}},
      {"sequence split over two reads", {"\x1b[1;", "5A"}, {Cursor(kVkUp, kScanUp, C)}},
      {"ESC and the rest in two reads", {"\x1b", "[6~"}, {kPgDn}},
      {"UTF-8 split over two reads", {"\xc3", "\xa9"}, {{0, 0, 0xe9, 0}}},
      {"unknown sequences give nothing",
       {"\x1b[200~\x1b[?1;2c\x1b[M\x1bOz"
        "x"},
       {{'X', 45, 'x', 0}}},
      {"a report is not F3", {"\x1b[24;80R"}, {}},
      // Dropped whole: its tail was once sent as typed keys.
      {"over-long sequence dropped whole", {"\x1b[" + std::string(40, '9') + "~x"}, {x}},
      {"over-long sequence split over reads",
       {"\x1b[" + std::string(33, '1'), std::string(500, ';'), "1~", "x"},
       {x}},
      {"over-long sequence ended by a control byte",
       {"\x1b[" + std::string(40, '1') + "\rx"},
       {kEnter, x}},
  };
  // Each case runs on a new decoder, so nothing held by one case reaches the next.
  for (const Case& c : cases) EXPECT_EQ(Decode(c.reads), c.keys) << c.name;
}

TEST(VtKeyDecoderTest, LoneEscWaitsForTheQuietGap) {
  VtKeyDecoder decoder;
  // The times start 16 ms below the top of the 32-bit range, so the +20 and +45 feeds wrap past
  // zero. The gap has to be measured across that wrap.
  EXPECT_TRUE(decoder.Feed("\x1b", 0xFFFFFFF0u).empty());
  // One millisecond short of the gap, nothing comes out and the ESC is still held.
  EXPECT_TRUE(decoder.Expire(0xFFFFFFF0u + VtKeyDecoder::kEscapeGapMs - 1).empty());
  EXPECT_TRUE(decoder.Holding());
  // A byte within the gap makes it a sequence, and the gap restarts with every byte.
  EXPECT_TRUE(decoder.Feed("[", 0xFFFFFFF0u + 20).empty());
  // Twenty milliseconds after the "[", ESC [ is still held as an unfinished sequence rather than
  // released as Alt+[.
  EXPECT_TRUE(decoder.Expire(0xFFFFFFF0u + 40).empty());
  // The final byte completes the sequence inside Feed itself, with no need to wait for Expire.
  const std::vector<KeyEventRecord> keys = decoder.Feed("B", 0xFFFFFFF0u + 45);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(Of(keys[0]), kDown);
  EXPECT_FALSE(decoder.Holding());

  EXPECT_TRUE(decoder.Feed("\x1b", 5).empty());
  // Exactly kEscapeGapMs after the ESC it comes out as Escape, whereas one millisecond less gave
  // nothing.
  const std::vector<KeyEventRecord> later = decoder.Expire(5 + VtKeyDecoder::kEscapeGapMs);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(Of(later[0]), kEscape);
}

}  // namespace
}  // namespace comterm
