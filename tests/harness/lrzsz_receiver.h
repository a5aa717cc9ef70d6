// An lrzsz receiver (rx, rb) on the peer end of a pty pair, writing into a folder of its
// own: the real counterpart the upload tests and the benchmark send to.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace comterm::testing {

/// Runs `arguments` (e.g. {"rb"} or {"rx", "-c", "out"}) with standard input and output on
/// `line` (the master end of a pty pair, the slave being the program's device) and its
/// working folder a fresh temporary folder. Killed at destruction if still running.
class LrzszReceiver {
 public:
  LrzszReceiver(const std::vector<std::string>& arguments, int line);
  ~LrzszReceiver();
  LrzszReceiver(const LrzszReceiver&) = delete;
  LrzszReceiver& operator=(const LrzszReceiver&) = delete;

  /// Waits for the receiver to end; its exit status (256 + the signal when one ended it),
  /// or nothing after `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  /// The folder the receiver writes its files into.
  const std::string& folder() const { return folder_; }
  /// The names of the files in the folder.
  std::vector<std::string> Files() const;
  /// The bytes of file `name` in the folder.
  std::string FileBytes(const std::string& name) const;

 private:
  std::string folder_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

/// True when lrzsz's rx and rb are installed (the tests skip otherwise).
bool LrzszInstalled();

/// A file `name` holding `bytes` in a fresh temporary folder, removed with it.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& name, const std::string& bytes);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  /// The file's path.
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

/// `count` bytes from a fixed pseudo-random sequence, every byte value included.
std::string RandomBytes(std::size_t count, unsigned seed = 1);

}  // namespace comterm::testing
