/*
 * Parses the device name and connects a socket with a five-second time-out that the context's
 * watch can cut short. On failure it fills in the error code and, when the host did not resolve, a
 * message that names the host.
 */
#include "driver/net/net_connect.h"

#include <optional>

#include "driver/net/net_address.h"
#include "driver/net/socket_transport.h"

namespace comterm {
namespace {

constexpr std::uint32_t kConnectTimeoutMs = 5000;

// Line ends and full stops are cut from the end so the text can sit inside the message: "Name not
// known.\r\n" becomes "Name not known".
std::string WithoutTrailingStop(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::unique_ptr<Transport> ConnectTo(const std::string& name, const DeviceContext& context,
                                     OpenedDevice* failure) {
  const std::optional<NetAddress> address = ParseNetAddress(name);
  if (!address) {
    failure->error = context.codes.bad_name;
    return nullptr;
  }
  ConnectFailure why;
  std::unique_ptr<SocketTransport> socket = SocketTransport::Connect(
      address->host, address->port, kConnectTimeoutMs, [&] { return context.GivenUp(); }, &why);
  if (socket) return socket;
  // A give-up takes precedence over the socket's own failure code.
  failure->error = why.given_up ? context.codes.aborted : why.code;
  if (why.resolver) {
    const std::string text =
        why.text.empty() ? context.platform.FormatMessageA(why.code) : why.text;
    failure->message = "Cannot resolve host " + address->host + ": " + WithoutTrailingStop(text);
  }
  return nullptr;
}

}  // namespace comterm
