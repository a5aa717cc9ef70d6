// One connected stream socket (TCP, or UNIX-domain for unix://), over the platform's
// sockets. Error codes are the platform's own
// (errno values on POSIX, Winsock codes on Windows).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "driver/net/transport.h"

namespace comterm {

/// Why a connection could not be made.
struct ConnectFailure {
  std::uint32_t code = 0;
  bool resolver = false;  ///< the host name did not resolve; `text` says why
  bool given_up = false;  ///< the caller gave the connect up
  std::string text;       ///< the resolver's text for a resolver failure
};

/// A connected, non-blocking stream socket.
class SocketTransport final : public Transport {
 public:
  /// Connects to `host` and `port`, trying each address the host resolves to until
  /// `timeout_ms` has passed or `given_up`, asked every few milliseconds, says so. Null
  /// on failure, with `failure` filled in.
  static std::unique_ptr<SocketTransport> Connect(const std::string& host, std::uint16_t port,
                                                  std::uint32_t timeout_ms,
                                                  const std::function<bool()>& given_up,
                                                  ConnectFailure* failure);
  /// Takes over `socket`, connected, and makes the handle the relay's wait watches. Null
  /// on failure, with `error` set and the socket closed.
  static std::unique_ptr<SocketTransport> Adopt(std::uintptr_t socket, std::uint32_t* error);
  ~SocketTransport() override;
  SocketTransport(const SocketTransport&) = delete;
  SocketTransport& operator=(const SocketTransport&) = delete;

  /// A close by the peer ends Receive with ConnectionLostCode.
  std::int64_t Receive(char* buffer, std::size_t size, std::uint32_t* error) override;
  std::int64_t Send(std::string_view bytes, std::uint32_t* error) override;
  CommHandle WaitHandle() const override { return wait_handle_; }
  bool IsLost(std::uint32_t code) const override { return IsConnectionLost(code); }

  /// The code a connection closed by the peer reports.
  static std::uint32_t ConnectionLostCode();
  /// True when `code` means the connection is gone.
  static bool IsConnectionLost(std::uint32_t code);

 private:
  SocketTransport(std::uintptr_t socket, CommHandle wait_handle)
      : socket_(socket), wait_handle_(wait_handle) {}

  std::uintptr_t socket_;
  CommHandle wait_handle_;
};

}  // namespace comterm
