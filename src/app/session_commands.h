// The commands typed after the command key: a table of letters, each run by a function of
// its own, each answering with one "[comterm] ..." line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace comterm {

class CommApi;
class KeyOutput;
class ReceivedDisplay;
class SessionStats;
class TBlockSerial;
class UploadSession;
struct TerminalSettings;

/// What the commands act on: the session's port and its collaborators.
struct SessionContext {
  CommApi& comm;                     ///< time and waits
  const TerminalSettings& settings;  ///< the command line's settings
  TBlockSerial& port;                ///< the open port
  ReceivedDisplay& display;          ///< how received bytes are shown
  KeyOutput& output;                 ///< how typed keys are echoed and sent
  SessionStats& stats;               ///< the session's figures
  std::uint8_t command_key;          ///< the command key's code
  UploadSession& upload;             ///< takes the line for a file transfer
};

/// Runs a command; returns the keys it types to the line (sent as typed keys are).
using RunCommand = std::string (*)(SessionContext& session);

/// One command: its letter, its line in the list of commands and its function.
struct SessionCommand {
  char Letter;            ///< the key typed after the command key
  std::string_view Help;  ///< what it does, for the list of commands
  RunCommand Run;         ///< nullptr for quit, which the key layer ends the session for
};

/// Every command, in the order they are listed.
std::span<const SessionCommand> SessionCommandTable();

/// Runs the command of `letter`; a key that is no command gets a short note and sends
/// nothing. Returns the keys the command types to the line.
std::string RunSessionCommand(std::uint8_t letter, SessionContext& session);

/// `?`: lists the commands.
std::string ListCommands(SessionContext& session);
/// `s`: bytes received and sent, line errors, time connected.
std::string ShowStatistics(SessionContext& session);

}  // namespace comterm
