// The rig of terminal-mode end-to-end tests: the built terminal with --vt on an 80x24
// console pty whose output a reference terminal (libvterm) shows and whose queries it
// answers; its device a pty whose far end the test writes to, or bridges to a real
// program on a pty of its own (TERM=vt220). A second reference terminal is fed the
// program's bytes directly, for a cell-by-cell comparison.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "vterm_screen.h"

namespace comterm::testing {

class TerminalModeRig {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 24;

  /// Starts the built terminal with `--device=<the device pty>` and `arguments`, and waits
  /// until it relays.
  explicit TerminalModeRig(const std::vector<std::string>& arguments);
  ~TerminalModeRig();
  TerminalModeRig(const TerminalModeRig&) = delete;
  TerminalModeRig& operator=(const TerminalModeRig&) = delete;

  /// Runs `command` with `sh -c` in `directory` on a pty of its own, its bytes bridged to
  /// the device's far end. The reference starts from the console's screen as it is now.
  void StartProgram(const std::string& command, const std::string& directory);
  /// Writes bytes from the device's far end (no program running); the reference gets
  /// them too.
  void SendFromDevice(const std::string& bytes);
  /// Writes bytes from the device's far end that the reference is not given: libvterm
  /// 0.1.4 answers a DCS $q request by formatting a null string.
  void SendFromDeviceOnly(const std::string& bytes);
  /// Types bytes on the console.
  void Type(const std::string& bytes);
  /// Moves bytes until nothing has moved for `quiet`, at most `limit`.
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(400),
              std::chrono::milliseconds limit = std::chrono::milliseconds(15000));
  /// Moves bytes until the console screen shows `text`; false after `limit`.
  bool WaitForScreen(const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(30000));
  /// Closes the device's far end: the device is lost.
  void LoseDevice();
  /// Sends `signal` to the terminal under test.
  void Signal(int signal);
  /// Moves bytes until the terminal under test has ended; its wait status, -1 on timeout.
  int WaitForExit(std::chrono::milliseconds limit = std::chrono::milliseconds(30000));

  /// The console as the terminal under test drew it.
  const VtermScreen& console() const { return *console_; }
  /// The program's bytes shown directly.
  const VtermScreen& reference() const { return *reference_; }
  /// Every byte the terminal under test wrote to its console.
  const std::string& console_output() const { return console_output_; }
  /// The console output from the moment the first device byte was sent or bridged.
  std::string ConsoleOutputSinceDevice() const { return console_output_.substr(device_mark_); }
  /// The bytes that reached the device's far end (with no program running).
  const std::string& device_received() const { return device_received_; }

 private:
  bool MoveOnce(std::chrono::milliseconds wait);
  void MarkDeviceStart();

  int console_master_ = -1;
  int device_master_ = -1;
  int device_slave_ = -1;
  int program_master_ = -1;
  pid_t terminal_pid_ = -1;
  pid_t program_pid_ = -1;
  int exit_status_ = -1;
  std::unique_ptr<VtermScreen> console_;
  std::unique_ptr<VtermScreen> reference_;
  std::string console_output_;
  std::string device_received_;
  // Bytes on their way to each master.
  std::string to_console_;
  std::string to_device_;
  std::string to_program_;
  std::size_t device_mark_ = std::string::npos;
};

}  // namespace comterm::testing
