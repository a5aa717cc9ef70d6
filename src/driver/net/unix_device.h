// "unix://PATH": a UNIX-domain stream socket carrying the line's bytes as they are, as a
// virtual machine's or simulator's serial port is offered (QEMU's -serial unix:PATH).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "driver/device.h"
#include "driver/net/transport.h"

namespace comterm {

/// A connected, non-blocking UNIX-domain stream socket. Error codes are the platform's
/// own (errno values on POSIX, Winsock codes on Windows).
class UnixSocketTransport final : public Transport {
 public:
  /// Connects to the socket at `path`, waiting at most `timeout_ms` and only while
  /// `given_up`, asked every few milliseconds, does not say to stop (then `error` is
  /// `aborted`). Null on failure, with `error` set and, where the code's own text would
  /// not say it, `message`.
  static std::unique_ptr<UnixSocketTransport> Connect(const std::string& path,
                                                      std::uint32_t timeout_ms,
                                                      const std::function<bool()>& given_up,
                                                      std::uint32_t aborted, std::uint32_t* error,
                                                      std::string* message);
  ~UnixSocketTransport() override;
  UnixSocketTransport(const UnixSocketTransport&) = delete;
  UnixSocketTransport& operator=(const UnixSocketTransport&) = delete;

  /// A close by the peer ends Receive with a code IsConnectionLost takes.
  std::int64_t Receive(char* buffer, std::size_t size, std::uint32_t* error) override;
  std::int64_t Send(std::string_view bytes, std::uint32_t* error) override;
  CommHandle WaitHandle() const override { return wait_handle_; }
  bool IsLost(std::uint32_t code) const override { return IsConnectionLost(code); }

  /// True when `code` means the connection is gone.
  static bool IsConnectionLost(std::uint32_t code);

 private:
  UnixSocketTransport(std::uintptr_t socket, CommHandle wait_handle)
      : socket_(socket), wait_handle_(wait_handle) {}

  std::uintptr_t socket_;
  CommHandle wait_handle_;
};

/// Opens "unix://PATH" as a stream device: the line settings have nothing to act on, and
/// a socket that goes away is a lost device.
OpenedDevice OpenUnixDevice(const std::string& name, const DeviceContext& context);

}  // namespace comterm
