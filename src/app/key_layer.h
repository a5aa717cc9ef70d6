// The key layer: what each key code typed means to the session. It alone decides which
// key ends the session, knows the two codes of an extended key, and takes the command key
// and the key after it.
#pragma once

#include <cstdint>

namespace comterm {

struct TerminalSettings;

/// What a key code from GetKey is.
enum class KeyMeaning {
  kSend,     ///< a key for the line (the command key typed twice is sent once)
  kStop,     ///< the session ends: Escape, the end of piped input, or the quit command
  kHeld,     ///< taken by the layer: the command key, waiting for the key after it
  kCommand,  ///< the key after the command key: a command to run
};

/// A key code and its meaning.
struct KeyStep {
  KeyMeaning Meaning;  ///< what to do with the key
  std::uint8_t Key;    ///< the code to send, or the command's letter (0 for an extended key)
};

/// The command that ends the session, typed after the command key.
inline constexpr std::uint8_t kQuitCommand = 'q';

/// Sorts typed key codes, one at a time, in the order GetKey gives them.
class KeyLayer {
 public:
  /// `command_key` 0: none, every key goes to the line. `escape_ends`: Escape ends the
  /// session. `pairs`: the keys come from a console, where 0 is the first code of an
  /// extended key; piped bytes are single bytes, and only their end ends the session.
  KeyLayer(std::uint8_t command_key, bool escape_ends, bool pairs)
      : command_key_(command_key), escape_ends_(escape_ends), pairs_(pairs) {}

  /// The meaning of the next key code. `input_ended`: piped input has ended, which this
  /// code marks.
  KeyStep Take(std::uint8_t key, bool input_ended);

 private:
  /// The key after a 0 of an extended key: never the stop key nor the command key.
  KeyStep TakeSecondCode(std::uint8_t key);
  /// The key after the command key.
  KeyStep TakeCommand(std::uint8_t key);

  /// The command key's code; 0: none.
  std::uint8_t command_key_;
  /// Escape ends the session.
  bool escape_ends_;
  /// Keys come from a console: 0 begins an extended key.
  bool pairs_;
  /// The next code is the second of an extended key.
  bool second_code_ = false;
  /// That second code belongs to a key typed after the command key: it is not sent.
  bool drop_second_code_ = false;
  /// The command key was typed: the next key is a command.
  bool command_pending_ = false;
};

/// The key layer of a session with these settings, for keys from the keyboard as it is
/// (a console or piped input): the command key given, and Escape ending the session.
KeyLayer SessionKeyLayer(const TerminalSettings& settings);

}  // namespace comterm
