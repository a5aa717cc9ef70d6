#include "driver/net/unix_device.h"

#include <utility>

#include "driver/net/stream_device.h"

namespace comterm {
namespace {

constexpr std::string_view kPrefix = "unix://";
// A local socket answers at once or not at all; the bound only guards a full backlog.
constexpr std::uint32_t kConnectTimeoutMs = 5000;

}  // namespace

OpenedDevice OpenUnixDevice(const std::string& name, const DeviceContext& context) {
  OpenedDevice opened;
  const std::string path = name.substr(kPrefix.size());
  if (path.empty()) {
    opened.error = context.codes.bad_name;
    return opened;
  }
  std::unique_ptr<Transport> socket = ConnectUnixSocket(
      path, kConnectTimeoutMs, [&] { return context.GivenUp(); }, context.codes.aborted,
      &opened.error, &opened.message);
  if (socket)
    opened.device = std::make_unique<StreamDevice>(std::move(socket), context.codes.no_lines);
  return opened;
}

}  // namespace comterm
