/*
 * Acts as the parser's sink: each recognised print, control, escape or control sequence arrives in
 * a callback and is checked against a short list. A sequence on the list is written anew into the
 * shared output string from its parsed fields, and any other is dropped. Along the way it updates
 * the shared TerminalLineState with each mode, charset and saved cursor the line sets, so
 * SafeReset can undo them later. Both references are held, not owned.
 */
#include "console/vt/terminal_composer.h"

#include <algorithm>
#include <array>

#include "console/vt/terminal_decimal.h"

namespace comterm {
namespace {

constexpr std::uint8_t kShiftOut = 0x0E;
constexpr std::uint8_t kShiftIn = 0x0F;

// Encodes up to four bytes, and code points from 0x10000 up take the last branch.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool HasSub(std::span<const TerminalParam> params) {
  return std::any_of(params.begin(), params.end(), [](const TerminalParam& p) { return p.sub; });
}

// No parameters read as 0, so a bare sequence compares equal to an expected 0.
unsigned First(std::span<const TerminalParam> params) {
  return params.empty() ? 0 : params[0].value;
}

constexpr std::array<unsigned, 10> kPrivateModes = {1, 6, 7, 12, 25, 47, 1047, 1048, 1049, 2004};

bool Listed(unsigned mode) {
  return std::find(kPrivateModes.begin(), kPrivateModes.end(), mode) != kPrivateModes.end();
}

}  // namespace

void TerminalComposer::PrintRun(std::string_view ascii) {
  out_ += ascii;
}

void TerminalComposer::Print(char32_t codepoint) {
  AppendUtf8(out_, codepoint);
}

void TerminalComposer::Execute(std::uint8_t control) {
  // Passes only 0x07 to 0x0F. SO and SI also flip the cursor record's shift state, so ESC 7 and
  // ESC 8 save and restore it with the rest.
  if (control < 0x07 || control > kShiftIn) return;
  if (control == kShiftOut) line_.cursor.shifted_out = true;
  if (control == kShiftIn) line_.cursor.shifted_out = false;
  out_ += static_cast<char>(control);
}

void TerminalComposer::EscDispatch(std::string_view intermediates, char final) {
  // A single intermediate is a charset designation, and two or more drop the sequence.
  if (intermediates.size() == 1) return Designate(intermediates[0], final);
  if (!intermediates.empty()) return;
  switch (final) {
    case '7':
      line_.saved = line_.cursor;
      break;
    case '8':
      line_.cursor = line_.saved;
      break;
    case '=':
      line_.keypad_application = true;
      break;
    case '>':
      line_.keypad_application = false;
      break;
    // Index, next line and reverse index pass on with no state to record.
    case 'D':
    case 'E':
    case 'M':
      break;
    case 'c':
      // ESC c is never forwarded; a scoped reset is written in its place.
      return SafeReset();
    default:
      return;
  }
  out_ += '\x1b';
  out_ += final;
}

void TerminalComposer::Designate(char set, char final) {
  if ((set != '(' && set != ')') || (final != '0' && final != 'B')) return;
  const TerminalCharset charset =
      final == '0' ? TerminalCharset::kLineDrawing : TerminalCharset::kAscii;
  (set == '(' ? line_.cursor.g0 : line_.cursor.g1) = charset;
  out_ += '\x1b';
  out_ += set;
  out_ += final;
}

// What a reset from the line may do to the user's terminal: undo what the line set, then
// clear the screen (not the scrollback).
void TerminalComposer::SafeReset() {
  // Resets reads the record before it is cleared; swapping these two lines would lose what there
  // is to undo.
  out_ += line_.Resets();
  line_ = TerminalLineState{};
  out_ += "\x1b[H\x1b[2J";
}

void TerminalComposer::CsiDispatch(const TerminalCsi& csi) {
  if (!csi.intermediates.empty()) return;
  switch (csi.private_marker) {
    case 0:
      return Plain(csi);
    case '?':
      if (csi.final == 'h' || csi.final == 'l') PrivateModes(csi);
      return;
    case '>':
      if (csi.final == 'c') Query(csi, 0, "\x1b[>c");
      return;
    default:
      return;
  }
}

void TerminalComposer::Plain(const TerminalCsi& csi) {
  // SGR is handled before the sub-parameter check, so colon fields reach ComposeSgr, while every
  // other plain sequence that has one is dropped.
  if (csi.final == 'm') return Sgr(csi);
  if (HasSub(csi.params)) return;
  if (std::string_view("ABCDEFGd`@PLMXST").find(csi.final) != std::string_view::npos) {
    return Counted(csi, 1);
  }
  switch (csi.final) {
    case 'H':
    case 'f':
      return Counted(csi, 2);
    case 'J':
    case 'K':
      return Selective(csi);
    case 'r':
      return ScrollRegion(csi);
    case 'h':
    case 'l':
      return InsertMode(csi);
    case 'n':
      // Any first value other than 5 goes to the 6 check, so CSI n with no value, or CSI 7 n, is
      // dropped there.
      if (First(csi.params) == 5) return Query(csi, 5, "\x1b[5n");
      return Query(csi, 6, "\x1b[6n");
    case 'c':
      return Query(csi, 0, "\x1b[c");
    default:
      return;
  }
}

// Cursor moves, edits and scrolls: more fields than the sequence takes make it another
// sequence (CSI T with five is mouse tracking), so it is dropped.
void TerminalComposer::Counted(const TerminalCsi& csi, std::size_t max_params) {
  // The sequence is rebuilt from its numeric values alone: CSI 10;5 H passes as it is, and CSI
  // 1;2;3 H is dropped.
  if (csi.params.size() > max_params) return;
  AppendCsi(0, csi.params, csi.final);
}

// Erase in display 0-2 and in line 0-2; CSI 3 J would clear the user's scrollback.
void TerminalComposer::Selective(const TerminalCsi& csi) {
  if (csi.params.size() > 1 || First(csi.params) > 2) return;
  AppendCsi(0, csi.params, csi.final);
}

void TerminalComposer::Sgr(const TerminalCsi& csi) {
  const std::optional<std::string> codes = ComposeSgr(csi.params, line_.cursor.rendition);
  // Nothing is written when ComposeSgr gives no result or an empty one.
  if (!codes || codes->empty()) return;
  out_ += "\x1b[";
  out_ += *codes;
  out_ += 'm';
}

void TerminalComposer::ScrollRegion(const TerminalCsi& csi) {
  if (csi.params.size() > 2) return;
  const unsigned top = First(csi.params);
  const unsigned bottom = csi.params.size() == 2 ? csi.params[1].value : 0;
  // CSI r and CSI 1 r leave no region to undo, while CSI 5;20 r records one.
  line_.scroll_region = top > 1 || bottom != 0;
  AppendCsi(0, csi.params, 'r');
}

// SM and RM: only insert mode (4) is listed; other modes in the same sequence are left out.
void TerminalComposer::InsertMode(const TerminalCsi& csi) {
  // CSI 4;20 h sets insert mode and writes only ESC [ 4 h.
  const bool listed = std::any_of(csi.params.begin(), csi.params.end(),
                                  [](const TerminalParam& p) { return p.value == 4; });
  if (!listed) return;
  line_.insert_mode = csi.final == 'h';
  out_ += csi.final == 'h' ? "\x1b[4h" : "\x1b[4l";
}

void TerminalComposer::Query(const TerminalCsi& csi, unsigned expected, std::string_view query) {
  // Accepts at most one value, equal to `expected`; with kDrop even a matching query writes
  // nothing.
  if (csi.params.size() > 1 || First(csi.params) != expected) return;
  if (queries_ == TerminalQueries::kPassToTerminal) out_ += query;
}

// DEC private modes: only the listed ones are kept from a sequence that sets several.
void TerminalComposer::PrivateModes(const TerminalCsi& csi) {
  if (HasSub(csi.params)) return;
  std::array<TerminalParam, TerminalParser::kMaxParams> kept{};
  std::size_t count = 0;
  const bool set = csi.final == 'h';
  // Modes are applied in sequence order, so CSI ? 25;1000 h records the cursor as shown and writes
  // ESC [ ? 25 h.
  for (const TerminalParam& p : csi.params) {
    if (!Listed(p.value)) continue;
    kept[count++] = p;
    ApplyPrivateMode(p.value, set);
  }
  if (count == 0) return;
  AppendCsi('?', std::span<const TerminalParam>(kept.data(), count), csi.final);
}

void TerminalComposer::ApplyPrivateMode(unsigned mode, bool set) {
  // Mode 12 is listed and forwarded but changes nothing in the record.
  switch (mode) {
    case 1:
      line_.cursor_keys_application = set;
      break;
    case 6:
      line_.cursor.origin = set;
      break;
    case 7:
      line_.autowrap_off = !set;
      break;
    case 25:
      line_.cursor_hidden = !set;
      break;
    case 47:
      line_.alternate_47 = set;
      break;
    case 1047:
      line_.alternate_1047 = set;
      break;
    case 2004:
      line_.bracketed_paste = set;
      break;
    case 1048:
    case 1049:
      // Both save the cursor state on set and restore it on reset; 1049 also switches screens.
      if (set) {
        line_.saved = line_.cursor;
      } else {
        line_.cursor = line_.saved;
      }
      if (mode == 1049) line_.alternate_1049 = set;
      break;
    default:
      break;
  }
}

void TerminalComposer::AppendCsi(char marker, std::span<const TerminalParam> params, char final) {
  out_ += "\x1b[";
  // A marker of 0 means none, and with no parameters the final byte follows ESC [ directly.
  if (marker != 0) out_ += marker;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i > 0) out_ += ';';
    AppendDecimal(out_, params[i].value);
  }
  out_ += final;
}

}  // namespace comterm
