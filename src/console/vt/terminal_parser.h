// A parser of the ECMA-48 / DEC escape syntax as a VT500-series terminal reads it: fed bytes
// one run at a time, it decodes UTF-8 text and reports printable characters, controls and
// complete escape and control sequences to a sink. Strings (OSC, DCS, SOS, PM, APC) are
// recognised and skipped without being stored, so no input can make it grow. Pure: no
// system calls, no global state.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace comterm {

/// One numeric field of a control sequence, bounded before anyone sees it.
struct TerminalParam {
  /// The value, saturated at 65535; an empty field is 0.
  std::uint16_t value = 0;
  /// True when a ':' joined this field to the one before (a sub-parameter, as in 38:2:r:g:b).
  bool sub = false;
};

/// A complete control sequence (CSI ...), as the parser read it.
struct TerminalCsi {
  /// The private marker ('<', '=', '>' or '?') that opened the parameters, or 0.
  char private_marker = 0;
  /// The intermediate bytes (0x20-0x2F) before the final byte, at most two.
  std::string_view intermediates;
  /// The final byte (0x40-0x7E).
  char final = 0;
  /// The fields, at most `TerminalParser::kMaxParams`; none when the sequence had no digits.
  std::span<const TerminalParam> params;
};

/// Receives what the parser recognises, in input order.
class TerminalSink {
 public:
  virtual ~TerminalSink() = default;
  /// A run of printable ASCII characters (0x20-0x7E) read in the ground state.
  virtual void PrintRun(std::string_view ascii) = 0;
  /// One printable character outside ASCII (U+00A0 and above); U+FFFD for malformed UTF-8.
  virtual void Print(char32_t codepoint) = 0;
  /// A C0 control (0x00-0x1F) or a C1 control (0x80-0x9F) that opens no sequence.
  virtual void Execute(std::uint8_t control) = 0;
  /// An escape sequence: ESC, the intermediates (at most two), the final byte.
  virtual void EscDispatch(std::string_view intermediates, char final) = 0;
  /// A control sequence that was well formed within the bounds.
  virtual void CsiDispatch(const TerminalCsi& csi) = 0;
};

/// The DEC VT500-series parser states, with UTF-8 decoding in front of them.
class TerminalParser {
 public:
  /// Fields kept per control sequence; a sequence with more is dropped.
  static constexpr std::size_t kMaxParams = 32;
  /// Intermediate bytes kept per sequence; a sequence with more is dropped.
  static constexpr std::size_t kMaxIntermediates = 2;

  /// Parses `bytes` and reports to `sink`; a sequence or character cut at the end of
  /// `bytes` is completed by the next call.
  void Feed(std::string_view bytes, TerminalSink& sink);

  /// True when no sequence and no UTF-8 character is open.
  bool Idle() const { return state_ == State::kGround && utf8_needed_ == 0; }

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,
    kEscapeIntermediate,
    kCsiEntry,
    kCsiParam,
    kCsiIntermediate,
    kCsiIgnore,
    kOscString,
    kDcsEntry,
    kDcsParam,
    kDcsIntermediate,
    kDcsPassthrough,
    kDcsIgnore,
    kSosPmApcString,
  };

  std::size_t PrintAsciiRun(std::string_view bytes, std::size_t at, TerminalSink& sink);
  void DecodeByte(std::uint8_t byte, TerminalSink& sink);
  void Step(char32_t c, TerminalSink& sink);
  bool Anywhere(char32_t c, TerminalSink& sink);
  void StepGround(char32_t c, TerminalSink& sink);
  void StepEscape(char32_t c, TerminalSink& sink);
  void StepEscapeIntermediate(char32_t c, TerminalSink& sink);
  void StepCsi(char32_t c, TerminalSink& sink);
  void StepDcs(char32_t c);
  void StepStrings(char32_t c);
  void Enter(State state);
  void Collect(char32_t c);
  void Param(char32_t c);
  void DispatchCsi(char final, TerminalSink& sink);

  State state_ = State::kGround;
  std::uint32_t utf8_codepoint_ = 0;
  std::uint8_t utf8_needed_ = 0;
  std::uint8_t utf8_low_ = 0x80;
  std::uint8_t utf8_high_ = 0xBF;
  std::array<char, kMaxIntermediates> intermediates_{};
  std::uint8_t intermediate_count_ = 0;
  char private_marker_ = 0;
  std::array<TerminalParam, kMaxParams> params_{};
  std::uint8_t param_count_ = 0;
  bool overflow_ = false;
};

}  // namespace comterm
