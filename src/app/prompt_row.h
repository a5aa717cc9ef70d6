// A prompt on a row of its own: the user types a short text, Enter finishes it, Escape
// cancels it, Backspace takes back the last character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace comterm {

class CommApi;

/// One prompt, read while the session waits for it.
class PromptRow {
 public:
  /// Which typed characters the text may hold; others are ignored.
  using Accept = bool (*)(char c);

  /// `label` is shown after "[comterm] "; the text holds at most `longest` characters.
  PromptRow(CommApi& comm, std::string_view label, Accept accept, std::size_t longest)
      : comm_(comm), label_(label), accept_(accept), longest_(longest) {}

  /// Shows the label on a fresh row and reads keys until Enter (the text typed) or
  /// Escape or the end of piped input (none). The row is ended either way.
  std::optional<std::string> Read();

 private:
  /// The next key code, waiting for it on the keyboard's wait handle.
  std::uint8_t NextKey();
  /// Adds or takes back one character of the text, showing it.
  void Edit(std::string& text, std::uint8_t key);

  CommApi& comm_;
  std::string label_;
  Accept accept_;
  std::size_t longest_;
};

/// Accepts the digits 0 to 9.
bool DigitKey(char c);

}  // namespace comterm
