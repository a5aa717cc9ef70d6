/*
 * Runs the terminal under test on a console pty and moves bytes among up to three non-blocking pty
 * masters: the console, the device's far end and, once started, a program's pty. MoveOnce is one
 * poll round that writes whatever is queued in the to_* strings and reads what is ready, and
 * Settle, WaitForScreen and WaitForExit loop over it. Bytes the terminal sends to its device go to
 * device_received_, or to the program's keyboard when a program runs, and program output feeds
 * both the reference screen and the device. MarkDeviceStart must run before any device byte is
 * sent or bridged, because it fixes device_mark_ and seeds the reference from the console bytes so
 * far.
 */
#include "terminal_mode_rig.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace comterm::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Writes what the descriptor takes now; the rest waits in `pending`. Nothing blocks, so
// the rig never waits on a writer that waits on the rig.
bool WriteSome(int fd, std::string& pending) {
  // A closed master is -1 after LoseDevice, so callers can pass every master without checking.
  if (fd < 0 || pending.empty()) return false;
  const ssize_t n = write(fd, pending.data(), pending.size());
  // A non-blocking master that is full fails with EAGAIN, which leaves `pending` whole for the
  // next round.
  if (n <= 0) return false;
  pending.erase(0, static_cast<std::size_t>(n));
  return true;
}

// A pty of 80x24 whose slave becomes the controlling terminal of a new session.
int OpenPty(int* slave, bool raw) {
  int master = -1;
  winsize size{TerminalModeRig::kRows, TerminalModeRig::kColumns, 0, 0};
  if (openpty(&master, slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  // Only the device pty is made raw; the console and program ptys keep default modes so the
  // terminal and the shell see an ordinary tty.
  if (raw) {
    termios mode{};
    tcgetattr(*slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(*slave, TCSANOW, &mode);
  }
  // The master must not reach the forked children, and non-blocking keeps MoveOnce from stalling
  // on a read or a write.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return master;
}

[[noreturn]] void RunOnTerminal(int slave, const std::vector<std::string>& argv) {
  // setsid drops any controlling terminal so that TIOCSCTTY can make the slave the new one.
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  // A slave numbered 0 to 2 is already one of the stdio descriptors just set, so closing it would
  // undo that.
  if (slave > 2) close(slave);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  // _exit, not exit, so a failed exec in the forked child runs none of the parent's cleanup.
  _exit(127);
}

std::string ReadSome(int fd) {
  char buffer[65536];
  // A failed read or EOF yields an empty string, which MoveOnce counts as nothing moved.
  const ssize_t n = read(fd, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

TerminalModeRig::TerminalModeRig(const std::vector<std::string>& arguments) {
  device_master_ = OpenPty(&device_slave_, true);
  // The device's own modes are raw on both sides, as a serial line's far end.
  termios mode{};
  tcgetattr(device_master_, &mode);
  cfmakeraw(&mode);
  tcsetattr(device_master_, TCSANOW, &mode);
  int console_slave = -1;
  console_master_ = OpenPty(&console_slave, false);
  console_ = std::make_unique<VtermScreen>(
      kColumns, kRows, [this](std::string_view reply) { to_console_.append(reply); });
  std::vector<std::string> argv{COMTERM_BINARY, "--device=" + std::string(ttyname(device_slave_))};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  terminal_pid_ = fork();
  if (terminal_pid_ == 0) {
    close(device_master_);
    close(device_slave_);
    RunOnTerminal(console_slave, argv);
  }
  close(console_slave);
  close(device_slave_);
  device_slave_ = -1;
  // Relaying once a typed byte comes through; opening the port purges what came before.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end && device_received_.empty()) {
    // Typed bytes that come before the port opens are purged, so "~" is typed again each round
    // once "opening " is shown and nothing typed is still queued.
    if (console_output_.find("opening ") != std::string::npos && to_console_.empty()) Type("~");
    Settle(std::chrono::milliseconds(100), std::chrono::milliseconds(300));
  }
  Settle(std::chrono::milliseconds(200));
  // Drops the probe bytes, so device_received_ starts empty for the test.
  device_received_.clear();
}

TerminalModeRig::~TerminalModeRig() {
  if (program_pid_ > 0) {
    kill(program_pid_, SIGKILL);
    waitpid(program_pid_, nullptr, 0);
  }
  // A negative exit_status_ means WaitForExit never reaped the terminal.
  if (terminal_pid_ > 0 && exit_status_ < 0) {
    kill(terminal_pid_, SIGKILL);
    waitpid(terminal_pid_, nullptr, 0);
  }
  for (int fd : {console_master_, device_master_, program_master_})
    if (fd >= 0) close(fd);
}

void TerminalModeRig::MarkDeviceStart() {
  if (device_mark_ != std::string::npos) return;
  // Lets the terminal finish its startup drawing first, so the reference starts from the same
  // screen as the console.
  Settle(std::chrono::milliseconds(200));
  device_mark_ = console_output_.size();
  reference_ = std::make_unique<VtermScreen>(kColumns, kRows);
  reference_->Feed(console_output_);
}

void TerminalModeRig::StartProgram(const std::string& command, const std::string& directory) {
  MarkDeviceStart();
  int slave = -1;
  program_master_ = OpenPty(&slave, false);
  program_pid_ = fork();
  if (program_pid_ == 0) {
    close(console_master_);
    close(device_master_);
    if (chdir(directory.c_str()) != 0) _exit(126);
    setenv("TERM", "vt220", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    RunOnTerminal(slave, {"/bin/sh", "-c", command});
  }
  close(slave);
}

void TerminalModeRig::SendFromDevice(const std::string& bytes) {
  MarkDeviceStart();
  // The reference gets the bytes directly, and the console gets them only through the terminal
  // under test.
  reference_->Feed(bytes);
  to_device_ += bytes;
}

void TerminalModeRig::SendFromDeviceOnly(const std::string& bytes) {
  MarkDeviceStart();
  to_device_ += bytes;
}

void TerminalModeRig::Type(const std::string& bytes) {
  to_console_ += bytes;
}

// One round of the bridge: console output to its screen, device bytes both ways.
bool TerminalModeRig::MoveOnce(std::chrono::milliseconds wait) {
  auto events = [](const std::string& pending) {
    // POLLOUT is asked for only when bytes wait; otherwise a writable master would end every poll
    // at once.
    return static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT));
  };
  pollfd fds[3] = {{console_master_, events(to_console_), 0},
                   {device_master_, events(to_device_), 0},
                   {program_master_, events(to_program_), 0}};
  const int count = program_master_ >= 0 ? 3 : 2;
  if (poll(fds, count, static_cast<int>(wait.count())) <= 0) return false;
  // Writes are tried whatever poll reported; a full master just returns false.
  bool moved = WriteSome(console_master_, to_console_);
  moved = WriteSome(device_master_, to_device_) || moved;
  moved = WriteSome(program_master_, to_program_) || moved;
  // POLLHUP is read as well, so a hung-up end yields an empty read instead of being ignored.
  if (fds[0].revents & (POLLIN | POLLHUP)) {
    const std::string out = ReadSome(console_master_);
    console_output_ += out;
    console_->Feed(out);
    moved = moved || !out.empty();
  }
  if (fds[1].revents & (POLLIN | POLLHUP)) {
    const std::string keys = ReadSome(device_master_);
    if (program_master_ >= 0) {
      to_program_ += keys;
    } else {
      device_received_ += keys;
    }
    moved = moved || !keys.empty();
  }
  if (count == 3 && (fds[2].revents & (POLLIN | POLLHUP))) {
    const std::string shown = ReadSome(program_master_);
    reference_->Feed(shown);
    // The program's output goes to the reference directly and to the device for the terminal to
    // draw, so the two screens can be compared.
    to_device_ += shown;
    moved = moved || !shown.empty();
  }
  return moved;
}

void TerminalModeRig::Settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  Clock::time_point last = Clock::now();
  // For example, with quiet 400 ms the loop ends after about twenty idle 20 ms rounds, or earlier
  // when `limit` runs out.
  while (Clock::now() < end && Clock::now() - last < quiet) {
    if (MoveOnce(std::chrono::milliseconds(20))) last = Clock::now();
  }
}

bool TerminalModeRig::WaitForScreen(const std::string& text, std::chrono::milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  while (console_->Text().find(text) == std::string::npos) {
    if (Clock::now() >= end) return false;
    MoveOnce(std::chrono::milliseconds(50));
  }
  return true;
}

void TerminalModeRig::LoseDevice() {
  // Closing the master hangs up the slave that the terminal has open.
  close(device_master_);
  device_master_ = -1;
}

void TerminalModeRig::Signal(int signal) {
  kill(terminal_pid_, signal);
}

int TerminalModeRig::WaitForExit(std::chrono::milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  while (Clock::now() < end) {
    int status = 0;
    // WNOHANG keeps bytes moving while waiting, and the Settle afterwards collects the console
    // output written just before the exit.
    if (waitpid(terminal_pid_, &status, WNOHANG) == terminal_pid_) {
      exit_status_ = status;
      Settle(std::chrono::milliseconds(200), std::chrono::milliseconds(2000));
      return status;
    }
    MoveOnce(std::chrono::milliseconds(20));
  }
  return -1;
}

}  // namespace comterm::testing
