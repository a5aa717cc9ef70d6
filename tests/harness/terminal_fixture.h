// The fixture the end-to-end tests share: the built terminal started in a real terminal
// window, its opening line awaited, keys typed through to the far end of its line.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "harness/pty_pair.h"
#include "harness/terminal_session.h"

namespace comterm::testing {

/// The shell command that runs the built terminal with `arguments`.
inline std::string TerminalCommand(const std::string& arguments) {
  return std::string(COMTERM_BINARY) + " " + arguments;
}

class TerminalEndToEnd : public ::testing::Test {
 protected:
  /// How long anything the terminal under test does is waited for.
  static constexpr std::chrono::milliseconds kPatience{5000};
  /// Width of the terminal window: the opening line fits on one row.
  static constexpr int kColumns = 160;

  /// Runs `command` (a shell command that starts the built terminal) in a terminal window
  /// and waits for the opening line.
  static std::unique_ptr<TerminalSession> StartTerminal(const std::string& command) {
    auto session = std::make_unique<TerminalSession>(command, kColumns);
    EXPECT_TRUE(session->WaitForText("opening device=", kPatience)) << session->ScreenText();
    return session;
  }
  /// Types `keys` and expects them at the far end of `line`. Opening the port purges what
  /// was queued before, so the relay runs once they come through.
  static void ExpectRelaying(TerminalSession& session, PtyPair& line,
                             const std::string& keys = "~") {
    session.Type(keys);
    EXPECT_EQ(line.Read(keys.size(), kPatience), keys) << session.ScreenText();
  }
};

}  // namespace comterm::testing
