#include "driver/net/stream_device.h"

#include <algorithm>
#include <utility>

#include "driver/net/net_connect.h"

namespace comterm {
namespace {

// Received data kept here at most; beyond it the bytes wait in the stream, and TCP
// holds the sender back, so nothing is lost however slowly they are read.
constexpr std::size_t kReceiveLimit = 1 << 16;
constexpr std::size_t kReceiveChunk = 4096;
// The longest a write waits for room in the stream's buffer.
constexpr std::uint32_t kSendTimeoutMs = 10000;

}  // namespace

StreamDevice::StreamDevice(std::unique_ptr<Transport> transport, std::uint32_t no_lines)
    : transport_(std::move(transport)), no_lines_(no_lines) {}

void StreamDevice::Pump() {
  char chunk[kReceiveChunk];
  while (lost_ == 0 && received_.size() < kReceiveLimit) {
    std::uint32_t error = 0;
    const std::int64_t got = transport_->Receive(chunk, sizeof chunk, &error);
    if (got == 0) break;
    if (got < 0) {
      lost_ = error;
      break;
    }
    Decode(std::string_view(chunk, static_cast<std::size_t>(got)));
  }
}

std::uint32_t StreamDevice::Available() const {
  return static_cast<std::uint32_t>(received_.size());
}

std::uint32_t StreamDevice::Take(char* buffer, std::uint32_t size) {
  const std::size_t n = std::min<std::size_t>(received_.size(), size);
  std::copy_n(received_.begin(), n, buffer);
  received_.erase(0, n);
  return static_cast<std::uint32_t>(n);
}

std::uint32_t StreamDevice::Write(std::string_view bytes) {
  return Send(Encode(bytes));
}

std::uint32_t StreamDevice::PurgeReceive() {
  Pump();
  received_.clear();
  return 0;
}

std::uint32_t StreamDevice::Send(std::string_view bytes) {
  std::uint32_t error = 0;
  if (transport_->Send(bytes, kSendTimeoutMs, &error)) return 0;
  if (transport_->IsLost(error)) lost_ = error;
  return error;
}

OpenedDevice OpenTcpDevice(const std::string& name, const DeviceContext& context) {
  OpenedDevice opened;
  std::unique_ptr<Transport> socket = ConnectTo(name, context, &opened);
  if (socket)
    opened.device = std::make_unique<StreamDevice>(std::move(socket), context.codes.no_lines);
  return opened;
}

}  // namespace comterm
