// Console input on Windows: each call passed to the console, our records copied from the
// real ones; a file or a pipe is read with ReadFile.
#include "runtime/win32/windows_api.h"

#include <vector>

#include "console/console_input_api.h"
#include "console/win32/console_close.h"

namespace comterm {

namespace {

HANDLE ToHandle(ConsoleHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

InputRecord FromWindows(const INPUT_RECORD& event) {
  InputRecord record;
  record.EventType = event.EventType;
  if (event.EventType == KEY_EVENT) {
    const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
    record.KeyEvent.bKeyDown = key.bKeyDown;
    record.KeyEvent.wRepeatCount = key.wRepeatCount;
    record.KeyEvent.wVirtualKeyCode = key.wVirtualKeyCode;
    record.KeyEvent.wVirtualScanCode = key.wVirtualScanCode;
    // Some consoles (wine's in a terminal) report the Escape key without its character.
    record.KeyEvent.AsciiChar = key.wVirtualKeyCode == VK_ESCAPE ? '\x1b' : key.uChar.AsciiChar;
    record.KeyEvent.dwControlKeyState = key.dwControlKeyState;
  }
  return record;
}

class Win32ConsoleInput : public ConsoleInputApi {
 public:
  // Processed input off: Ctrl+C is a key to send, as on a terminal in raw mode. The
  // console's mode is shared with the shell, so it is put back at the end.
  Win32ConsoleInput() : input_(::GetStdHandle(STD_INPUT_HANDLE)) {
    InstallConsoleControlHandler();
    if (::GetConsoleMode(input_, &saved_mode_) == 0) return;
    mode_changed_ = ::SetConsoleMode(input_, saved_mode_ & ~DWORD{ENABLE_PROCESSED_INPUT}) != 0;
  }
  ~Win32ConsoleInput() override {
    if (mode_changed_) ::SetConsoleMode(input_, saved_mode_);
  }
  Win32ConsoleInput(const Win32ConsoleInput&) = delete;
  Win32ConsoleInput& operator=(const Win32ConsoleInput&) = delete;

  ConsoleHandle GetStdHandle(std::int32_t which) override {
    return reinterpret_cast<ConsoleHandle>(::GetStdHandle(static_cast<DWORD>(which)));
  }

  bool GetNumberOfConsoleInputEvents(ConsoleHandle handle, std::uint32_t* count) override {
    DWORD events = 0;
    const bool ok = ::GetNumberOfConsoleInputEvents(ToHandle(handle), &events) != 0;
    *count = ok ? events : 0;
    return ok;
  }

  bool ReadConsoleInputA(ConsoleHandle handle, InputRecord* buffer, std::uint32_t length,
                         std::uint32_t* read) override {
    std::vector<INPUT_RECORD> events(length);
    DWORD got = 0;
    const bool ok = ::ReadConsoleInputA(ToHandle(handle), events.data(), length, &got) != 0;
    *read = ok ? got : 0;
    for (std::uint32_t i = 0; i < *read; ++i) buffer[i] = FromWindows(events[i]);
    return ok;
  }

  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

  bool IsConsole(ConsoleHandle handle) override {
    DWORD mode = 0;
    return ::GetConsoleMode(ToHandle(handle), &mode) != 0;
  }

  // A pipe is ready when bytes wait or its writer has gone (the read then reports the
  // end); a file or a device is always ready.
  bool InputWaiting(ConsoleHandle handle) override {
    if (::GetFileType(ToHandle(handle)) != FILE_TYPE_PIPE) return true;
    DWORD available = 0;
    if (!::PeekNamedPipe(ToHandle(handle), nullptr, 0, nullptr, &available, nullptr)) return true;
    return available > 0;
  }

  bool ReadFile(ConsoleHandle handle, char* bytes, std::uint32_t length,
                std::uint32_t* read) override {
    DWORD got = 0;
    const bool ok = ::ReadFile(ToHandle(handle), bytes, length, &got, nullptr) != 0;
    *read = got;
    return ok;
  }

  std::uintptr_t WaitHandle() override {
    return reinterpret_cast<std::uintptr_t>(::GetStdHandle(STD_INPUT_HANDLE));
  }

 private:
  HANDLE input_;
  DWORD saved_mode_ = 0;
  bool mode_changed_ = false;
};

}  // namespace

std::unique_ptr<ConsoleInputApi> CreatePlatformConsoleInput() {
  return std::make_unique<Win32ConsoleInput>();
}

}  // namespace comterm
