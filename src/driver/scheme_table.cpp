/*
 * Picks a kind of device by the start of a port name. A fixed table pairs each prefix with its
 * open function and, for the socket kinds, a connection-lost test. FindScheme returns the first
 * entry whose prefix starts the name.
 */
#include "driver/scheme_table.h"

#include "driver/loop/loop_device.h"
#include "driver/net/rfc2217_device.h"
#include "driver/net/socket_transport.h"
#include "driver/net/stream_device.h"
#include "driver/net/unix_device.h"
#include "driver/usb_port.h"

namespace comterm {
namespace {

// Order matters because the first matching prefix wins. The loop and usb kinds have no is_lost
// test.
constexpr Scheme kSchemes[] = {
    {"loop://", OpenLoopDevice, nullptr},
    {"tcp://", OpenTcpDevice, SocketTransport::IsConnectionLost},
    {"rfc2217://", OpenRfc2217Device, SocketTransport::IsConnectionLost},
    {"unix://", OpenUnixDevice, SocketTransport::IsConnectionLost},
    {"usb:", OpenUsbPort, nullptr},
};

}  // namespace

std::span<const Scheme> SchemeTable() {
  return kSchemes;
}

const Scheme* FindScheme(const std::string& name, std::span<const Scheme> schemes) {
  for (const Scheme& scheme : schemes) {
    if (name.starts_with(scheme.prefix)) return &scheme;
  }
  return nullptr;
}

}  // namespace comterm
