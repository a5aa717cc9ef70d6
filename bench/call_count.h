// System calls of a running program, counted by strace attached to it for a while.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace comterm::bench {

/// strace -f -c attached to a running program (all its threads) from construction until
/// Stop: the number of system calls the program made meanwhile.
class CallCount {
 public:
  /// Starts strace on `pid` and waits until every thread of it is traced; `attached()`
  /// says whether that happened.
  explicit CallCount(pid_t pid);
  /// Detaches strace if Stop was not called.
  ~CallCount();
  CallCount(const CallCount&) = delete;
  CallCount& operator=(const CallCount&) = delete;

  /// True once strace traces the program.
  bool attached() const { return attached_; }
  /// Detaches strace and returns the calls it counted; nothing when it failed.
  std::optional<long> Stop();

 private:
  pid_t traced_;
  pid_t strace_ = -1;
  std::string summary_path_;
  bool attached_ = false;
};

/// True when strace can be started here.
bool StraceAvailable();

}  // namespace comterm::bench
