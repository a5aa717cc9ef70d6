// Composes, from what the parser recognised in the line's bytes, what the user's terminal
// is shown: text, and only the listed controls and sequences, re-composed from the bounded
// fields. Everything else is dropped whole. It keeps the record of what the line changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/vt/terminal_line_state.h"
#include "console/vt/terminal_parser.h"

namespace comterm {

/// How the line's queries, device status (CSI 5 n, CSI 6 n) and device attributes (CSI c,
/// CSI > c), are answered.
enum class TerminalQueries : std::uint8_t {
  /// The query is passed to the user's terminal; its reply arrives as typed bytes do and
  /// goes to the line with them, so the position reported is the true one.
  kPassToTerminal,
  /// The query is dropped and never answered.
  kDrop,
};

/// A parser sink that appends the composed bytes to an output string.
class TerminalComposer final : public TerminalSink {
 public:
  /// Appends to `out` and records into `line`; both must outlive the composer.
  TerminalComposer(TerminalLineState& line, TerminalQueries queries, std::string& out)
      : line_(line), queries_(queries), out_(out) {}

  /// Text as itself.
  void PrintRun(std::string_view ascii) override;
  /// Text in UTF-8.
  void Print(char32_t codepoint) override;
  /// BS, HT, LF, VT, FF, CR, BEL, SO and SI; other controls are dropped.
  void Execute(std::uint8_t control) override;
  /// ESC 7, 8, D, E, M, =, >, the G0/G1 designations of ASCII and line drawing, and
  /// ESC c as a safe reset; other escape sequences are dropped.
  void EscDispatch(std::string_view intermediates, char final) override;
  /// The listed control sequences; others are dropped.
  void CsiDispatch(const TerminalCsi& csi) override;

 private:
  void Plain(const TerminalCsi& csi);
  void Counted(const TerminalCsi& csi, std::size_t max_params);
  void Selective(const TerminalCsi& csi);
  void Sgr(const TerminalCsi& csi);
  void ScrollRegion(const TerminalCsi& csi);
  void InsertMode(const TerminalCsi& csi);
  void Query(const TerminalCsi& csi, unsigned expected, std::string_view query);
  void PrivateModes(const TerminalCsi& csi);
  void ApplyPrivateMode(unsigned mode, bool set);
  void Designate(char set, char final);
  void SafeReset();
  void AppendCsi(char marker, std::span<const TerminalParam> params, char final);

  TerminalLineState& line_;
  TerminalQueries queries_;
  std::string& out_;
};

}  // namespace comterm
