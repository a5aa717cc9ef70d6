#include "runtime/win32/windows_api.h"

#include <winsock2.h>

#include <cstring>

#include "driver/net/unix_device.h"

namespace comterm {
namespace {

// The address record of afunix.h, which not every MinGW ships.
struct UnixAddress {
  ADDRESS_FAMILY sun_family;
  char sun_path[108];
};

// Winsock is started once for the process and left running until it ends.
bool StartWinsock(std::uint32_t* error) {
  static const int started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  *error = static_cast<std::uint32_t>(started);
  return started == 0;
}

}  // namespace

std::unique_ptr<SocketTransport> ConnectUnixSocket(const std::string& path, std::uint32_t,
                                                   const std::function<bool()>&, std::uint32_t,
                                                   std::uint32_t* error, std::string* message) {
  UnixAddress address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    *error = WSAENAMETOOLONG;
    return nullptr;
  }
  if (!StartWinsock(error)) return nullptr;
  std::memcpy(address.sun_path, path.data(), path.size());
  const SOCKET s = socket(AF_UNIX, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    *error = static_cast<std::uint32_t>(WSAGetLastError());
    if (*error == WSAEAFNOSUPPORT || *error == WSAEPROTONOSUPPORT) {
      *message = "UNIX-domain sockets need Windows 10 version 1803 or later";
    }
    return nullptr;
  }
  // A local socket accepts or refuses at once: the connect blocks no longer than that.
  if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    *error = static_cast<std::uint32_t>(WSAGetLastError());
    closesocket(s);
    return nullptr;
  }
  return SocketTransport::Adopt(static_cast<std::uintptr_t>(s), error);
}

}  // namespace comterm
