/*
 * Reads a short text from the keyboard on a row of its own. Read shows the prefixed label and
 * takes keys from NextKey, which waits on the keyboard's wait handle. Each ordinary key goes to
 * Edit, which filters it by the accept function and the length limit and echoes it.
 */
#include "app/prompt_row.h"

#include <cstdint>

#include "app/own_line.h"
#include "console/keyboard.h"
#include "console/screen_output.h"
#include "driver/comm_api.h"

namespace comterm {
namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDelete = 127;
// The keyboard's wait handle wakes the wait; the bound only keeps it from being endless.
constexpr std::uint32_t kKeyWaitMs = 100;

}  // namespace

bool DigitKey(char c) {
  return c >= '0' && c <= '9';
}

std::optional<std::string> PromptRow::Read() {
  StartOwnRow();
  PutText(ScreenOutput, "[comterm] ");
  PutText(ScreenOutput, label_);
  EndWrite(ScreenOutput);
  std::string text;
  for (;;) {
    const std::uint8_t key = NextKey();
    // Escape and the end of piped input both cancel; the row is still ended below.
    if (KeyInputEnded() || key == kEscape) break;
    if (key == kEnter || key == kLineFeed) {
      EndLine(ScreenOutput);
      return text;
    }
    // An extended key is no character: both its codes are passed over.
    if (key == 0 && Keyboard.InputIsConsole) {
      NextKey();
      continue;
    }
    Edit(text, key);
  }
  EndLine(ScreenOutput);
  return std::nullopt;
}

std::uint8_t PromptRow::NextKey() {
  while (!KeyAvailable()) comm_.WaitForSingleObject(KeyboardWaitHandle(), kKeyWaitMs);
  return GetKey();
}

void PromptRow::Edit(std::string& text, std::uint8_t key) {
  if (key == kBackspace || key == kDelete) {
    if (text.empty()) return;
    text.pop_back();
    // Backspace, space, backspace erases the last echoed character on screen.
    PutText(ScreenOutput, "\b \b");
  } else {
    const char c = static_cast<char>(key);
    // A refused character, or one past longest_, is dropped without echo; with longest_ 3, a
    // fourth digit does nothing.
    if (!accept_(c) || text.size() >= longest_) return;
    text += c;
    PutChar(ScreenOutput, c);
  }
  EndWrite(ScreenOutput);
}

}  // namespace comterm
