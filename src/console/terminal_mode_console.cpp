#include "console/terminal_mode_console.h"

#include <string>

#include "console/keyboard.h"
#include "console/screen_output.h"
#include "console/screen_writer.h"
#include "runtime/exceptions.h"

namespace comterm {
namespace {

constexpr std::uint32_t kUtf8CodePage = 65001;
// A sequence that changes nothing on the screen: the default rendition.
constexpr std::string_view kProbe = "\x1b[0m";

ConsoleHandle OutputHandle() {
  return Console.Api->GetStdHandle(kStdOutputHandle);
}

}  // namespace

TerminalModeConsole::TerminalModeConsole()
    : console_(!Console.PlainOutput), plain_output_(Console.PlainOutput) {
  EndWrite(ScreenOutput);
  if (console_) {
    Console.Api->GetConsoleMode(OutputHandle(), &output_mode_);
    if (!Console.Api->SetConsoleMode(OutputHandle(), output_mode_ | kEnableProcessedOutput |
                                                         kEnableVirtualTerminalProcessing |
                                                         kDisableNewlineAutoReturn)) {
      throw Exception(std::string(kVtRefusal));
    }
    if (!ProcessesSequences() || RefusesInputMode()) {
      Console.Api->SetConsoleMode(OutputHandle(), output_mode_);
      throw Exception(std::string(kVtRefusal));
    }
    code_page_ = Console.Api->GetConsoleOutputCP();
    Console.Api->SetConsoleOutputCP(kUtf8CodePage);
  }
  // Text of the program's own is plain bytes now: the cell writer's record of the screen
  // does not hold while the line draws on it.
  Console.PlainOutput = true;
}

// Some consoles take the mode and still show a sequence as text (wine's does): a sequence
// that moves nothing must leave the cursor where it was. Text shown is taken back.
bool TerminalModeConsole::ProcessesSequences() {
  ConsoleScreenBufferInfo before{};
  if (!Console.Api->GetConsoleScreenBufferInfo(OutputHandle(), &before)) return true;
  std::uint32_t written = 0;
  Console.Api->WriteConsoleA(OutputHandle(), kProbe.data(),
                             static_cast<std::uint32_t>(kProbe.size()), &written);
  ConsoleScreenBufferInfo after{};
  Console.Api->GetConsoleScreenBufferInfo(OutputHandle(), &after);
  if (after.dwCursorPosition.X == before.dwCursorPosition.X &&
      after.dwCursorPosition.Y == before.dwCursorPosition.Y) {
    return true;
  }
  const std::string blanks(kProbe.size(), ' ');
  Console.Api->SetConsoleCursorPosition(OutputHandle(), before.dwCursorPosition);
  Console.Api->WriteConsoleA(OutputHandle(), blanks.data(),
                             static_cast<std::uint32_t>(blanks.size()), &written);
  Console.Api->SetConsoleCursorPosition(OutputHandle(), before.dwCursorPosition);
  return false;
}

// Keys as the bytes a VT terminal sends; Ctrl+C is one of them, for the line.
bool TerminalModeConsole::RefusesInputMode() {
  const ConsoleHandle input = Keyboard.InputHandle;
  input_console_ = Keyboard.InputIsConsole && Keyboard.Api->GetConsoleMode(input, &input_mode_);
  if (!input_console_) return false;
  const std::uint32_t mode =
      (input_mode_ & ~(kEnableProcessedInput | kEnableLineInput | kEnableEchoInput)) |
      kEnableVirtualTerminalInput;
  return !Keyboard.Api->SetConsoleMode(input, mode);
}

TerminalModeConsole::~TerminalModeConsole() {
  Console.PlainOutput = plain_output_;
  if (!console_) return;
  if (input_console_) Keyboard.Api->SetConsoleMode(Keyboard.InputHandle, input_mode_);
  Console.Api->SetConsoleOutputCP(code_page_);
  Console.Api->SetConsoleMode(OutputHandle(), output_mode_);
}

void TerminalModeConsole::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  const auto length = static_cast<std::uint32_t>(bytes.size());
  if (!console_) {
    Console.Api->WriteFile(OutputHandle(), bytes.data(), length);
    return;
  }
  std::uint32_t written = 0;
  Console.Api->WriteConsoleA(OutputHandle(), bytes.data(), length, &written);
}

void TerminalModeConsole::SetExitSequence(std::string_view bytes) {
  if (console_) Console.Api->SetExitSequence(bytes);
}

}  // namespace comterm
