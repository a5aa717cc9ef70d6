// "unix://PATH": a UNIX-domain stream socket carrying the line's bytes as they are, as a
// virtual machine's or simulator's serial port is offered (QEMU's -serial unix:PATH).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "driver/device.h"
#include "driver/net/socket_transport.h"

namespace comterm {

/// Connects to the UNIX-domain stream socket at `path`, waiting at most `timeout_ms` and
/// only while `given_up`, asked every few milliseconds, does not say to stop (then `error`
/// is `aborted`). Null on failure, with `error` set (errno values on POSIX, Winsock codes
/// on Windows) and, where the code's own text would not say it, `message`.
std::unique_ptr<SocketTransport> ConnectUnixSocket(const std::string& path,
                                                   std::uint32_t timeout_ms,
                                                   const std::function<bool()>& given_up,
                                                   std::uint32_t aborted, std::uint32_t* error,
                                                   std::string* message);

/// Opens "unix://PATH" as a stream device: the line settings have nothing to act on, and
/// a socket that goes away is a lost device.
OpenedDevice OpenUnixDevice(const std::string& name, const DeviceContext& context);

}  // namespace comterm
