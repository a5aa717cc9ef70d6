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
// Stream bytes taken in one pump at most, data or commands: a flood of commands that
// carry no data must not hold the caller (and the keyboard) in the pump.
constexpr std::size_t kPumpLimit = 1 << 16;

}  // namespace

StreamDevice::StreamDevice(std::unique_ptr<Transport> transport, std::uint32_t no_lines)
    : transport_(std::move(transport)), no_lines_(no_lines) {}

void StreamDevice::Pump() {
  Flush();
  char chunk[kReceiveChunk];
  for (std::size_t taken = 0;
       lost_ == 0 && received_.size() < kReceiveLimit && taken < kPumpLimit;) {
    std::uint32_t error = 0;
    const std::int64_t got = transport_->Receive(chunk, sizeof chunk, &error);
    if (got == 0) break;
    if (got < 0) {
      lost_ = error;
      break;
    }
    taken += static_cast<std::size_t>(got);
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

CommHandle StreamDevice::WaitHandle() const {
  return received_.size() < kReceiveLimit ? transport_->WaitHandle() : kNoWaitHandle;
}

void StreamDevice::PurgeTransmit() {
  // A piece that started to go out goes whole: a command cut short would garble the
  // stream for the far end.
  const std::size_t kept = front_sent_ != 0 ? 1 : 0;
  while (unsent_.size() > kept) {
    unsent_bytes_ -= unsent_.back().size();
    unsent_.pop_back();
  }
}

std::uint32_t StreamDevice::Send(std::string_view bytes) {
  if (bytes.empty()) return 0;
  unsent_.emplace_back(bytes);
  unsent_bytes_ += bytes.size();
  return Flush();
}

std::uint32_t StreamDevice::Flush() {
  while (lost_ == 0 && !unsent_.empty()) {
    const std::string_view rest = std::string_view(unsent_.front()).substr(front_sent_);
    std::uint32_t error = 0;
    const std::int64_t sent = transport_->Send(rest, &error);
    if (sent < 0) {
      // What the stream refused is dropped with the rest: the caller hears of it once.
      if (transport_->IsLost(error)) lost_ = error;
      unsent_.clear();
      front_sent_ = 0;
      unsent_bytes_ = 0;
      return error;
    }
    const auto moved = static_cast<std::size_t>(sent);
    unsent_bytes_ -= moved;
    if (moved < rest.size()) {
      front_sent_ += moved;
      return 0;
    }
    unsent_.pop_front();
    front_sent_ = 0;
  }
  return lost_;
}

OpenedDevice OpenTcpDevice(const std::string& name, const DeviceContext& context) {
  OpenedDevice opened;
  std::unique_ptr<Transport> socket = ConnectTo(name, context, &opened);
  if (socket)
    opened.device = std::make_unique<StreamDevice>(std::move(socket), context.codes.no_lines);
  return opened;
}

}  // namespace comterm
