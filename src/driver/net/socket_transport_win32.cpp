#include "runtime/win32/windows_api.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "driver/net/socket_transport.h"

namespace comterm {
namespace {

// Winsock is started once for the process and left running until it ends.
bool StartWinsock(std::uint32_t* error) {
  static const int started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  *error = static_cast<std::uint32_t>(started);
  return started == 0;
}

// Waits until `socket` can be written to (or failed), for at most `timeout_ms`.
bool SelectWritable(SOCKET socket, DWORD timeout_ms, bool* failed) {
  fd_set writable;
  fd_set failures;
  FD_ZERO(&writable);
  FD_ZERO(&failures);
  FD_SET(socket, &writable);
  FD_SET(socket, &failures);
  timeval limit{static_cast<long>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000) * 1000};
  const int ready = select(0, nullptr, &writable, &failures, &limit);
  *failed = ready < 0 || FD_ISSET(socket, &failures);
  return ready != 0;
}

DWORD Left(ULONGLONG deadline) {
  const ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// A connect in progress is looked at this often; between two looks the caller is asked
// whether to give it up.
constexpr DWORD kConnectStepMs = 20;

// Waits until the connect on `s` has ended, `deadline` has passed (WSAETIMEDOUT) or
// `given_up` says so (WSAECANCELLED); 0 or the connect's failure code.
int AwaitConnect(SOCKET s, ULONGLONG deadline, const std::function<bool()>& given_up) {
  for (;;) {
    const DWORD left = Left(deadline);
    if (left == 0) return WSAETIMEDOUT;
    bool failed = false;
    if (SelectWritable(s, left < kConnectStepMs ? left : kConnectStepMs, &failed)) {
      if (!failed) return 0;
      int status = 0;
      int size = sizeof status;
      getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&status), &size);
      return status == 0 ? WSAECONNREFUSED : status;
    }
    if (given_up()) return WSAECANCELLED;
  }
}

// One connection attempt to one address; the socket, or INVALID_SOCKET with `error` set.
SOCKET ConnectOne(const addrinfo& address, ULONGLONG deadline,
                  const std::function<bool()>& given_up, std::uint32_t* error) {
  const SOCKET s = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (s == INVALID_SOCKET) {
    *error = static_cast<std::uint32_t>(WSAGetLastError());
    return INVALID_SOCKET;
  }
  u_long non_blocking = 1;
  ioctlsocket(s, FIONBIO, &non_blocking);
  int status = 0;
  if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
    status = WSAGetLastError();
  }
  if (status == WSAEWOULDBLOCK) status = AwaitConnect(s, deadline, given_up);
  if (status != 0) {
    closesocket(s);
    *error = static_cast<std::uint32_t>(status);
    return INVALID_SOCKET;
  }
  // Typed keys go out one by one; none should wait for the next.
  const BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return s;
}

}  // namespace

std::unique_ptr<SocketTransport> SocketTransport::Connect(const std::string& host,
                                                          std::uint16_t port,
                                                          std::uint32_t timeout_ms,
                                                          const std::function<bool()>& given_up,
                                                          ConnectFailure* failure) {
  if (!StartWinsock(&failure->code)) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (resolved != 0) {
    failure->code = static_cast<std::uint32_t>(resolved);
    failure->resolver = true;
    return nullptr;
  }
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  failure->code = WSAETIMEDOUT;
  SOCKET s = INVALID_SOCKET;
  for (const addrinfo* at = found; at != nullptr && s == INVALID_SOCKET; at = at->ai_next) {
    if (GetTickCount64() >= deadline) break;
    s = ConnectOne(*at, deadline, given_up, &failure->code);
    if (failure->code == WSAECANCELLED) failure->given_up = true;
    if (failure->given_up) break;
  }
  freeaddrinfo(found);
  if (s == INVALID_SOCKET) return nullptr;
  return Adopt(static_cast<std::uintptr_t>(s), &failure->code);
}

std::unique_ptr<SocketTransport> SocketTransport::Adopt(std::uintptr_t socket,
                                                        std::uint32_t* error) {
  const auto s = static_cast<SOCKET>(socket);
  // The event is what the relay's wait watches; it also keeps the socket non-blocking.
  const WSAEVENT event = WSACreateEvent();
  if (event == WSA_INVALID_EVENT || WSAEventSelect(s, event, FD_READ | FD_CLOSE) != 0) {
    *error = static_cast<std::uint32_t>(WSAGetLastError());
    if (event != WSA_INVALID_EVENT) WSACloseEvent(event);
    closesocket(s);
    return nullptr;
  }
  return std::unique_ptr<SocketTransport>(
      new SocketTransport(socket, reinterpret_cast<CommHandle>(event)));
}

SocketTransport::~SocketTransport() {
  closesocket(static_cast<SOCKET>(socket_));
  WSACloseEvent(reinterpret_cast<WSAEVENT>(wait_handle_));
}

std::int64_t SocketTransport::Receive(char* buffer, std::size_t size, std::uint32_t* error) {
  // The event is reset before reading: a byte arriving after this read signals it anew,
  // since every recv lets Winsock report FD_READ again.
  WSAResetEvent(reinterpret_cast<WSAEVENT>(wait_handle_));
  const int got = recv(static_cast<SOCKET>(socket_), buffer, static_cast<int>(size), 0);
  if (got > 0) return got;
  if (got == 0) {
    *error = ConnectionLostCode();
    return -1;
  }
  const int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK) return 0;
  *error = static_cast<std::uint32_t>(code);
  return -1;
}

std::int64_t SocketTransport::Send(std::string_view bytes, std::uint32_t* error) {
  const int sent =
      send(static_cast<SOCKET>(socket_), bytes.data(), static_cast<int>(bytes.size()), 0);
  if (sent >= 0) return sent;
  const int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK) return 0;
  *error = static_cast<std::uint32_t>(code);
  return -1;
}

std::uint32_t SocketTransport::ConnectionLostCode() {
  return WSAECONNRESET;
}

bool SocketTransport::IsConnectionLost(std::uint32_t code) {
  switch (code) {
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENOTCONN:
    case WSAENETRESET:
    case WSAESHUTDOWN:
      return true;
    default:
      return false;
  }
}

}  // namespace comterm
