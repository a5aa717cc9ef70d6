#include "console/posix/terminal_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/posix/terminal_signals.h"
#include "runtime/posix/eintr_retry.h"

namespace comterm::posix {
namespace {

// Written before raw mode is entered and read by the signal handlers: plain data only.
termios saved_mode;
termios raw_mode;
volatile sig_atomic_t terminal_fd = -1;
// The terminal may hold raw mode: a restore is due.
volatile sig_atomic_t raw_active = 0;
// Standard input is raw for the whole run (not only while the cursor is asked).
bool raw_for_run = false;
bool exit_hook_installed = false;

// The exit sequence, twice: the main flow fills the buffer not in use and then switches
// `exit_current` to it, so a handler always finds a whole sequence.
char exit_sequences[2][kExitSequenceRoom];
volatile sig_atomic_t exit_lengths[2] = {0, 0};
volatile sig_atomic_t exit_current = 0;

// A terminal without job control counts as the foreground.
bool InForeground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

// Only write(2): called from signal handlers too.
void WriteExitSequence() {
  const int current = exit_current;
  const char* bytes = exit_sequences[current];
  std::size_t left = static_cast<std::size_t>(exit_lengths[current]);
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
}

void RestoreAtExit() {
  RestoreTerminalMode();
}

void InstallRestorePaths() {
  InstallTerminalSignals();
  if (exit_hook_installed) return;
  exit_hook_installed = true;
  std::atexit(RestoreAtExit);
}

// Raw input; output processing stays on, so a plain line feed written by anyone still
// starts a new line.
termios RawFrom(termios mode) {
  mode.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// The flag goes up before the modes change, so a signal in between restores them.
void ApplyRawMode() {
  raw_active = 1;
  RetryAfterSignal([] { return tcsetattr(terminal_fd, TCSANOW, &raw_mode); });
}

bool EnterRawModeOn(int fd) {
  if (tcgetattr(fd, &saved_mode) != 0) return false;
  InstallRestorePaths();
  raw_mode = RawFrom(saved_mode);
  terminal_fd = fd;
  ApplyRawMode();
  return true;
}

}  // namespace

void EnterRawMode() {
  if (raw_for_run || !isatty(STDIN_FILENO)) return;
  raw_for_run = EnterRawModeOn(STDIN_FILENO);
}

void RestoreTerminalMode() {
  if (!raw_active) return;
  if (InForeground(terminal_fd)) {
    WriteExitSequence();
    tcsetattr(terminal_fd, TCSANOW, &saved_mode);
  }
  raw_active = 0;
}

void ResumeRawMode() {
  if (!TakeContinued()) return;
  ClearContinueWake();
  if (raw_for_run && InForeground(terminal_fd)) ApplyRawMode();
}

void SetRawOutput(bool raw) {
  if (!raw_for_run) return;
  raw_mode.c_oflag = raw ? saved_mode.c_oflag & ~static_cast<tcflag_t>(OPOST) : saved_mode.c_oflag;
  if (raw_active && InForeground(terminal_fd)) ApplyRawMode();
}

void SetExitSequence(std::string_view bytes) {
  if (bytes.size() > kExitSequenceRoom) return;
  const int next = 1 - exit_current;
  if (!bytes.empty()) std::memcpy(exit_sequences[next], bytes.data(), bytes.size());
  exit_lengths[next] = static_cast<sig_atomic_t>(bytes.size());
  exit_current = next;
}

void RestoreTerminalModeInHandler() {
  if (!raw_active || !InForeground(terminal_fd)) return;
  const int saved_errno = errno;
  WriteExitSequence();
  tcsetattr(terminal_fd, TCSANOW, &saved_mode);
  errno = saved_errno;
}

RawModeWhileAsking::RawModeWhileAsking(int fd) {
  if (raw_active || raw_for_run) return;
  entered_ = EnterRawModeOn(fd);
}

RawModeWhileAsking::~RawModeWhileAsking() {
  if (entered_) RestoreTerminalMode();
}

}  // namespace comterm::posix
