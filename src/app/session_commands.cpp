/*
 * Maps each letter typed after the command key to its function through one constant table, which
 * dispatch and the help list both walk in the same order. RunSessionCommand returns whatever keys
 * the matched function types, and a letter with no function gets a one-line note instead.
 */
#include "app/session_commands.h"

#include <array>

#include "app/line_commands.h"
#include "app/own_line.h"
#include "app/session_stats.h"
#include "app/upload_commands.h"
#include "app/view_commands.h"
#include "runtime/format.h"

namespace comterm {
namespace {

// The order here is the order ? lists them; letters are case-sensitive, so d toggles DTR while D
// pulses it.
constexpr std::array kCommands = {
    SessionCommand{'q', "end the session", nullptr},
    SessionCommand{'b', "send a break", SendLineBreak},
    SessionCommand{'d', "toggle DTR", ToggleDtr},
    SessionCommand{'r', "toggle RTS", ToggleRts},
    SessionCommand{'D', "pulse DTR (inverted for --pulse-ms, then back)", PulseDtr},
    SessionCommand{'R', "pulse RTS (inverted for --pulse-ms, then back)", PulseRts},
    SessionCommand{'l', "show the modem lines", ShowModemLines},
    SessionCommand{'s', "show bytes received and sent, line errors, time connected",
                   ShowStatistics},
    SessionCommand{'B', "change the baud rate", ChangeBaudRate},
    SessionCommand{'h', "toggle hex display", ToggleHex},
    SessionCommand{'t', "toggle timestamps", ToggleTimestamps},
    SessionCommand{'e', "toggle local echo", ToggleEcho},
    SessionCommand{'c', "clear the screen", ClearScreen},
    SessionCommand{'w', "type stty rows and cols of this window to the line", TypeWindowSize},
    SessionCommand{'x', "send a file with XMODEM-1K (XMODEM with --protocol=xmodem)",
                   SendWithXmodem},
    SessionCommand{'y', "send a file with YMODEM", SendWithYmodem},
    SessionCommand{'?', "list the commands", ListCommands},
};

// How a key that is no command is named in the note: a printable one as itself.
std::string KeyName(std::uint8_t key) {
  // Only codes 33 to 126 print as themselves: a space or control key is named by its code, so
  // Ctrl+G reads as code 7.
  if (key > 32 && key < 127) return std::string(1, static_cast<char>(key));
  return Format("code %d", {int{key}});
}

}  // namespace

std::span<const SessionCommand> SessionCommandTable() {
  return kCommands;
}

std::string RunSessionCommand(std::uint8_t letter, SessionContext& session) {
  for (const SessionCommand& command : kCommands) {
    // Compared as unsigned bytes so the match holds whatever the signedness of char; an entry
    // without a function is passed over.
    if (static_cast<std::uint8_t>(command.Letter) == letter && command.Run != nullptr)
      return command.Run(session);
  }
  WriteCommandAnswer(KeyName(letter) + " is not a command (? lists them)");
  return {};
}

std::string ShowStatistics(SessionContext& session) {
  WriteCommandAnswer(session.stats.Summary(session.port));
  return {};
}

std::string ListCommands(SessionContext& session) {
  // The command key is a Ctrl+letter code counting from 1, so code 3 gives 'A' + 2, shown as
  // Ctrl+C.
  const std::string key =
      Format("Ctrl+%s", {std::string(1, static_cast<char>('A' + session.command_key - 1))});
  WriteCommandAnswer("commands: " + key + " followed by");
  for (const SessionCommand& command : kCommands) {
    WriteCommandAnswer(std::string(1, command.Letter) + "  " + std::string(command.Help));
  }
  WriteCommandAnswer(key + " again sends " + key + " to the line");
  return {};
}

}  // namespace comterm
