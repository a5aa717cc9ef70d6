/*
 * Runs a DEC VT500-style state machine whose state stays in the object between Feed calls, so a
 * sequence split across runs resumes where it stopped. Ground-state printable ASCII goes to the
 * sink in runs, and every other byte passes through the UTF-8 decoder to Step. There Anywhere
 * takes the controls valid in every state before the current state's handler. Entering ESC, CSI or
 * DCS clears the collected bytes, and overflow keeps the finished sequence from being reported.
 */
#include "console/vt/terminal_parser.h"

#include <algorithm>
#include <cstring>

namespace comterm {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kCan = 0x18;
constexpr char32_t kSub = 0x1A;
constexpr char32_t kEsc = 0x1B;
constexpr char32_t kBel = 0x07;
constexpr char32_t kDel = 0x7F;

bool Printable(std::uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F;
}

// True when all eight bytes of `word` are printable ASCII (0x20-0x7E).
bool AllPrintable(std::uint64_t word) {
  // Subtracting 0x20 borrows into a byte's high bit only for a byte below 0x20 (0x1F gives 0xFF,
  // 0x41 gives 0x21). Adding one sets that bit for 0x7F, and the OR keeps it for 0x80 and up.
  // Borrows and carries start only at failing bytes, so the answer is exact.
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word;
  const std::uint64_t del_or_above = (word + kOnes) | word;
  return ((below_space | del_or_above) & kHigh) == 0;
}

bool Between(char32_t c, char32_t low, char32_t high) {
  return c >= low && c <= high;
}
// Characters above the C1 range: text in the ground state, malformed inside a sequence.
bool Graphic(char32_t c) {
  return c >= 0xA0;
}

}  // namespace

void TerminalParser::Feed(std::string_view bytes, TerminalSink& sink) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Text is most of what a device sends: runs of ASCII go out in one call.
    if (state_ == State::kGround && utf8_needed_ == 0) {
      at = PrintAsciiRun(bytes, at, sink);
      if (at == bytes.size()) break;
    }
    // Once a control or sequence brings the state back to ground, the next pass takes the fast
    // path again.
    DecodeByte(static_cast<std::uint8_t>(bytes[at++]), sink);
  }
}

std::size_t TerminalParser::PrintAsciiRun(std::string_view bytes, std::size_t at,
                                          TerminalSink& sink) {
  std::size_t end = at;
  std::uint64_t word;
  while (end + sizeof word <= bytes.size()) {
    // memcpy reads eight bytes with no alignment needed; the byte loop below then finds the
    // failing one.
    std::memcpy(&word, bytes.data() + end, sizeof word);
    if (!AllPrintable(word)) break;
    end += sizeof word;
  }
  while (end < bytes.size() && Printable(static_cast<std::uint8_t>(bytes[end]))) ++end;
  if (end > at) sink.PrintRun(bytes.substr(at, end - at));
  return end;
}

// UTF-8 with the ranges of well-formed sequences: overlong forms, surrogates and values
// above U+10FFFF end as U+FFFD at the first byte that cannot belong, which is then read
// again on its own.
void TerminalParser::DecodeByte(std::uint8_t byte, TerminalSink& sink) {
  if (utf8_needed_ != 0) {
    // E.g. E0 80: 0x80 is below A0, so U+FFFD is stepped, then 0x80 read alone is no lead byte and
    // gives a second U+FFFD.
    if (byte < utf8_low_ || byte > utf8_high_) {
      utf8_needed_ = 0;
      Step(kReplacement, sink);
      DecodeByte(byte, sink);
      return;
    }
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    utf8_codepoint_ = (utf8_codepoint_ << 6) | (byte & 0x3F);
    // C2 80 to C2 9F decode to U+0080-U+009F and reach Anywhere as C1 controls.
    if (--utf8_needed_ == 0) Step(utf8_codepoint_, sink);
    return;
  }
  if (byte < 0x80) return Step(byte, sink);
  utf8_low_ = 0x80;
  utf8_high_ = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8_needed_ = 1;
    utf8_codepoint_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8_needed_ = 2;
    utf8_codepoint_ = byte & 0x0F;
    // E0 needs A0 or above so no three-byte form is overlong; ED stops at 9F so no surrogate
    // D800-DFFF is formed.
    if (byte == 0xE0) utf8_low_ = 0xA0;
    if (byte == 0xED) utf8_high_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8_needed_ = 3;
    utf8_codepoint_ = byte & 0x07;
    // F0 needs 90 or above against overlong forms; F4 stops at 8F so nothing exceeds U+10FFFF.
    if (byte == 0xF0) utf8_low_ = 0x90;
    if (byte == 0xF4) utf8_high_ = 0x8F;
  } else {
    // C0, C1, F5-FF or a continuation byte with no lead gives one U+FFFD and opens nothing.
    Step(kReplacement, sink);
  }
}

void TerminalParser::Step(char32_t c, TerminalSink& sink) {
  if (Anywhere(c, sink)) return;
  switch (state_) {
    case State::kGround:
      return StepGround(c, sink);
    case State::kEscape:
      return StepEscape(c, sink);
    case State::kEscapeIntermediate:
      return StepEscapeIntermediate(c, sink);
    case State::kCsiEntry:
    case State::kCsiParam:
    case State::kCsiIntermediate:
    case State::kCsiIgnore:
      return StepCsi(c, sink);
    case State::kDcsEntry:
    case State::kDcsParam:
    case State::kDcsIntermediate:
    case State::kDcsPassthrough:
    case State::kDcsIgnore:
      return StepDcs(c);
    case State::kOscString:
    case State::kSosPmApcString:
      return StepStrings(c);
  }
}

// The transitions that apply in every state: CAN and SUB abort, ESC restarts, and the C1
// controls (read as code points U+0080-U+009F) open or end sequences as their 7-bit forms.
bool TerminalParser::Anywhere(char32_t c, TerminalSink& sink) {
  if (c == kCan || c == kSub) {
    sink.Execute(static_cast<std::uint8_t>(c));
    Enter(State::kGround);
    return true;
  }
  if (c == kEsc) {
    Enter(State::kEscape);
    return true;
  }
  if (!Between(c, 0x80, 0x9F)) return false;
  switch (c) {
    case 0x90:
      Enter(State::kDcsEntry);
      break;
    case 0x9B:
      Enter(State::kCsiEntry);
      break;
    case 0x9D:
      Enter(State::kOscString);
      break;
    case 0x98:
    case 0x9E:
    case 0x9F:
      Enter(State::kSosPmApcString);
      break;
    // C1 ST ends any open string or sequence; the 7-bit ST, ESC \, instead enters the escape state
    // and reaches the sink as an escape dispatch with final '\'.
    case 0x9C:
      Enter(State::kGround);
      break;
    // Every other C1 control is executed and, like CAN and SUB, abandons any open sequence.
    default:
      sink.Execute(static_cast<std::uint8_t>(c));
      Enter(State::kGround);
  }
  return true;
}

void TerminalParser::StepGround(char32_t c, TerminalSink& sink) {
  // Feed sends ground-state ASCII runs to PrintRun itself, so printable ASCII gets here chiefly as
  // a byte read again after it broke a UTF-8 character.
  if (c < 0x20) return sink.Execute(static_cast<std::uint8_t>(c));
  if (c == kDel) return;
  if (c < 0x7F) {
    const char ascii = static_cast<char>(c);
    return sink.PrintRun(std::string_view(&ascii, 1));
  }
  sink.Print(c);
}

void TerminalParser::StepEscape(char32_t c, TerminalSink& sink) {
  if (c < 0x20) return sink.Execute(static_cast<std::uint8_t>(c));
  if (c == kDel) return;
  // A character from U+00A0 up inside a sequence abandons it and is itself dropped.
  if (Graphic(c)) return Enter(State::kGround);
  if (c < 0x30) {
    Collect(c);
    return Enter(State::kEscapeIntermediate);
  }
  switch (c) {
    case '[':
      return Enter(State::kCsiEntry);
    case ']':
      return Enter(State::kOscString);
    case 'P':
      return Enter(State::kDcsEntry);
    case 'X':
    case '^':
    case '_':
      return Enter(State::kSosPmApcString);
    default:
      sink.EscDispatch({}, static_cast<char>(c));
      Enter(State::kGround);
  }
}

void TerminalParser::StepEscapeIntermediate(char32_t c, TerminalSink& sink) {
  if (c < 0x20) return sink.Execute(static_cast<std::uint8_t>(c));
  if (c == kDel) return;
  if (Graphic(c)) return Enter(State::kGround);
  if (c < 0x30) return Collect(c);
  // A third intermediate set overflow, so such a sequence is consumed to its final byte but never
  // reported.
  if (!overflow_) {
    sink.EscDispatch(std::string_view(intermediates_.data(), intermediate_count_),
                     static_cast<char>(c));
  }
  Enter(State::kGround);
}

void TerminalParser::StepCsi(char32_t c, TerminalSink& sink) {
  if (c < 0x20) return sink.Execute(static_cast<std::uint8_t>(c));
  if (c == kDel) return;
  // An ignored sequence runs to its final byte, so its bytes never print as text.
  if (state_ == State::kCsiIgnore) {
    if (Between(c, 0x40, 0x7E)) Enter(State::kGround);
    return;
  }
  if (Graphic(c)) return Enter(State::kCsiIgnore);
  if (Between(c, 0x40, 0x7E)) {
    DispatchCsi(static_cast<char>(c), sink);
    return Enter(State::kGround);
  }
  if (c < 0x30) {
    Collect(c);
    return Enter(State::kCsiIntermediate);
  }
  // A parameter byte after an intermediate, or a marker anywhere but first (as in CSI 1 ? h),
  // spoils the sequence.
  if (state_ == State::kCsiIntermediate) return Enter(State::kCsiIgnore);
  if (c <= ';') {
    Param(c);
    return Enter(State::kCsiParam);
  }
  // '<' '=' '>' '?': a private marker only as the first byte.
  if (state_ != State::kCsiEntry) return Enter(State::kCsiIgnore);
  private_marker_ = static_cast<char>(c);
  Enter(State::kCsiParam);
}

// DCS strings are recognised to be skipped: nothing of them is kept.
void TerminalParser::StepDcs(char32_t c) {
  if (c < 0x20 || c == kDel) return;
  if (state_ == State::kDcsPassthrough || state_ == State::kDcsIgnore) return;
  if (Graphic(c)) return Enter(State::kDcsIgnore);
  // The final byte starts the string data, which is dropped until one of the controls Anywhere
  // handles ends it.
  if (Between(c, 0x40, 0x7E)) return Enter(State::kDcsPassthrough);
  if (c < 0x30) return Enter(State::kDcsIntermediate);
  if (state_ == State::kDcsIntermediate || c == ':') return Enter(State::kDcsIgnore);
  if (c <= ';') return Enter(State::kDcsParam);
  if (state_ != State::kDcsEntry) return Enter(State::kDcsIgnore);
  Enter(State::kDcsParam);
}

// OSC, SOS, PM and APC strings are skipped; BEL ends an OSC as xterm has it.
void TerminalParser::StepStrings(char32_t c) {
  if (state_ == State::kOscString && c == kBel) Enter(State::kGround);
}

void TerminalParser::Enter(State state) {
  state_ = state;
  // Only the entry states reset, so what is collected survives the moves within one sequence.
  if (state == State::kEscape || state == State::kCsiEntry || state == State::kDcsEntry) {
    intermediate_count_ = 0;
    private_marker_ = 0;
    param_count_ = 0;
    overflow_ = false;
  }
}

void TerminalParser::Collect(char32_t c) {
  if (intermediate_count_ == kMaxIntermediates) {
    overflow_ = true;
    return;
  }
  intermediates_[intermediate_count_++] = static_cast<char>(c);
}

void TerminalParser::Param(char32_t c) {
  // The first field is made at the first parameter byte, so CSI m has no fields while CSI ; m has
  // two empty ones.
  if (param_count_ == 0) params_[param_count_++] = {};
  if (c == ';' || c == ':') {
    if (param_count_ == kMaxParams) {
      overflow_ = true;
      return;
    }
    params_[param_count_++] = {0, c == ':'};
    return;
  }
  TerminalParam& param = params_[param_count_ - 1];
  // The value is at most 65535, so value*10+9 fits in unsigned and the clamp saturates: 99999
  // reads 9, 99, 999, 9999, then 65535 and stays there.
  const unsigned value = param.value * 10u + static_cast<unsigned>(c - '0');
  param.value = static_cast<std::uint16_t>(std::min(value, 65535u));
}

void TerminalParser::DispatchCsi(char final, TerminalSink& sink) {
  if (overflow_) return;
  // The intermediates and fields point into the parser's own arrays, so the sink must copy what it
  // keeps before the next byte is parsed.
  TerminalCsi csi;
  csi.private_marker = private_marker_;
  csi.intermediates = std::string_view(intermediates_.data(), intermediate_count_);
  csi.final = final;
  csi.params = std::span<const TerminalParam>(params_.data(), param_count_);
  sink.CsiDispatch(csi);
}

}  // namespace comterm
