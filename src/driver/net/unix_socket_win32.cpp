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

std::unique_ptr<UnixSocketTransport> UnixSocketTransport::Connect(
    const std::string& path, std::uint32_t, const std::function<bool()>&, std::uint32_t,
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
  // The event is what the relay's wait watches; it also makes the socket non-blocking.
  const WSAEVENT event = WSACreateEvent();
  if (event == WSA_INVALID_EVENT || WSAEventSelect(s, event, FD_READ | FD_CLOSE) != 0) {
    *error = static_cast<std::uint32_t>(WSAGetLastError());
    if (event != WSA_INVALID_EVENT) WSACloseEvent(event);
    closesocket(s);
    return nullptr;
  }
  return std::unique_ptr<UnixSocketTransport>(
      new UnixSocketTransport(static_cast<std::uintptr_t>(s), reinterpret_cast<CommHandle>(event)));
}

UnixSocketTransport::~UnixSocketTransport() {
  closesocket(static_cast<SOCKET>(socket_));
  WSACloseEvent(reinterpret_cast<WSAEVENT>(wait_handle_));
}

std::int64_t UnixSocketTransport::Receive(char* buffer, std::size_t size, std::uint32_t* error) {
  // The event is reset before reading: a byte arriving after this read signals it anew,
  // since every recv lets Winsock report FD_READ again.
  WSAResetEvent(reinterpret_cast<WSAEVENT>(wait_handle_));
  const int got = recv(static_cast<SOCKET>(socket_), buffer, static_cast<int>(size), 0);
  if (got > 0) return got;
  if (got == 0) {
    *error = WSAECONNRESET;
    return -1;
  }
  const int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK) return 0;
  *error = static_cast<std::uint32_t>(code);
  return -1;
}

std::int64_t UnixSocketTransport::Send(std::string_view bytes, std::uint32_t* error) {
  const int sent =
      send(static_cast<SOCKET>(socket_), bytes.data(), static_cast<int>(bytes.size()), 0);
  if (sent >= 0) return sent;
  const int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK) return 0;
  *error = static_cast<std::uint32_t>(code);
  return -1;
}

bool UnixSocketTransport::IsConnectionLost(std::uint32_t code) {
  return code == WSAECONNRESET || code == WSAECONNABORTED || code == WSAENOTCONN ||
         code == WSAESHUTDOWN;
}

}  // namespace comterm
