#include "console/win32/console_close.h"

#include "console/keyboard.h"
#include "runtime/win32/windows_api.h"

namespace comterm {
namespace {

// Longer than Windows waits for a handler at a close; the process normally ends sooner,
// when the relay has run its closing steps and main returns.
constexpr DWORD kClosingStepsLimitMs = 20000;

INPUT_RECORD EscapeRecord(bool down) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  key.bKeyDown = down;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = VK_ESCAPE;
  key.wVirtualScanCode = 1;
  key.uChar.UnicodeChar = 27;
  return record;
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The key below then ends the session whatever the key layer makes of Escape (in
  // terminal mode it is a key for the line).
  EndKeyInput();
  const INPUT_RECORD press[2] = {EscapeRecord(true), EscapeRecord(false)};
  DWORD written = 0;
  ::WriteConsoleInputW(::GetStdHandle(STD_INPUT_HANDLE), press, 2, &written);
  // Returning would end the process at once; main's return ends it with this thread.
  ::Sleep(kClosingStepsLimitMs);
  return FALSE;
}

}  // namespace

void InstallConsoleControlHandler() {
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

}  // namespace comterm
