// A UNIX-domain socket listener of the test's own, standing for a virtual machine's
// serial port (QEMU's -serial unix:PATH,server,nowait).
#pragma once

#include <chrono>
#include <string>

namespace comterm::testing {

/// Listens on the socket at a path and serves one connection at a time.
class UnixListener {
 public:
  /// Binds a new socket at `path` (what is there is removed first) and listens.
  explicit UnixListener(std::string path);
  ~UnixListener();
  UnixListener(const UnixListener&) = delete;
  UnixListener& operator=(const UnixListener&) = delete;

  /// Waits for a client; false when none came within `timeout`.
  bool Accept(std::chrono::milliseconds timeout);
  /// Writes all bytes to the client.
  void Write(const std::string& bytes);
  /// Reads until `count` bytes arrived, the client closed, or `timeout` passed.
  std::string Read(std::size_t count, std::chrono::milliseconds timeout);
  /// True when the client closed its end within `timeout` (bytes before the end are
  /// dropped).
  bool WaitForClose(std::chrono::milliseconds timeout);
  /// Closes the client's connection, stops listening and removes the socket's name.
  void Close();

 private:
  std::string path_;
  int listener_ = -1;
  int client_ = -1;
};

}  // namespace comterm::testing
