// The console in terminal mode: it processes VT sequences itself, keys come as the bytes a
// VT terminal sends, and output is UTF-8. The program's own text is then written as plain
// bytes too, by whoever takes ScreenOutput's hooks for the mode.
#pragma once

#include <cstdint>
#include <string_view>

namespace comterm {

/// The text of the refusal when the console cannot process VT sequences.
inline constexpr std::string_view kVtRefusal =
    "--vt needs a console that processes VT sequences: this console does not";

/// Terminal mode on the console bound by InitConsole, while the object lives.
class TerminalModeConsole {
 public:
  /// Ends what ScreenOutput holds, then switches the console: output with VT processing
  /// and line feeds that only move down, code page UTF-8, input as VT bytes without the
  /// console's own handling of Ctrl+C. Output that is not a console takes the bytes as
  /// they are. Raises Exception(kVtRefusal), with nothing changed, when the console
  /// refuses a mode or takes it and still shows a sequence as text.
  TerminalModeConsole();
  /// Puts back the modes and the code page.
  ~TerminalModeConsole();
  TerminalModeConsole(const TerminalModeConsole&) = delete;
  TerminalModeConsole& operator=(const TerminalModeConsole&) = delete;

  /// Writes bytes at the console's cursor; the console acts on the sequences among them.
  void Write(std::string_view bytes);
  /// The bytes the console backend writes on a way out it takes by itself (a signal).
  void SetExitSequence(std::string_view bytes);

 private:
  bool ProcessesSequences();
  bool RefusesInputMode();

  bool console_;
  bool input_console_ = false;
  bool plain_output_;
  std::uint32_t output_mode_ = 0;
  std::uint32_t input_mode_ = 0;
  std::uint32_t code_page_ = 0;
};

}  // namespace comterm
