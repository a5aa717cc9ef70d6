#include "app/session_commands.h"

#include <array>

#include "app/own_line.h"
#include "runtime/format.h"

namespace comterm {
namespace {

constexpr std::array kCommands = {
    SessionCommand{'q', "end the session", nullptr},
    SessionCommand{'?', "list the commands", ListCommands},
};

// How a key that is no command is named in the note: a printable one as itself.
std::string KeyName(std::uint8_t key) {
  if (key > 32 && key < 127) return std::string(1, static_cast<char>(key));
  return Format("code %d", {int{key}});
}

}  // namespace

std::span<const SessionCommand> SessionCommandTable() {
  return kCommands;
}

std::string RunSessionCommand(std::uint8_t letter, SessionContext& session) {
  for (const SessionCommand& command : kCommands) {
    if (static_cast<std::uint8_t>(command.Letter) == letter && command.Run != nullptr)
      return command.Run(session);
  }
  WriteCommandAnswer(KeyName(letter) + " is not a command (? lists them)");
  return {};
}

std::string ListCommands(SessionContext& session) {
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
