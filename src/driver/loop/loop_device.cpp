/*
 * A loopback device. Write appends to a byte queue that Available and Take read back oldest first,
 * and PurgeReceive empties it. SetLine raises or drops the modem-status bits its lines are wired
 * to. Write always reports success, and nothing stays unsent.
 */
#include "driver/loop/loop_device.h"

#include <algorithm>

namespace comterm {
namespace {

// A loopback plug wires RTS back to CTS, and DTR to DSR and carrier detect.
std::uint32_t LoopedLines(std::uint32_t function) {
  // The RTS functions map to CTS; any other function maps to DSR and carrier detect, so clearing
  // DTR drops both.
  return function == kSetRts || function == kClrRts ? kMsCtsOn : kMsDsrOn | kMsRlsdOn;
}

}  // namespace

std::uint32_t LoopDevice::Available() const {
  return static_cast<std::uint32_t>(queue_.size());
}

std::uint32_t LoopDevice::Take(char* buffer, std::uint32_t size) {
  // Asking for more than is queued takes what there is: 3 queued with a size of 8 copies 3.
  const std::size_t n = std::min<std::size_t>(queue_.size(), size);
  std::copy_n(queue_.begin(), n, buffer);
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<std::uint32_t>(n);
}

std::uint32_t LoopDevice::Write(std::string_view bytes) {
  queue_.insert(queue_.end(), bytes.begin(), bytes.end());
  return 0;
}

std::uint32_t LoopDevice::SetLine(std::uint32_t function) {
  if (function == kSetRts || function == kSetDtr) {
    raised_ |= LoopedLines(function);
  } else {
    raised_ &= ~LoopedLines(function);
  }
  return 0;
}

std::uint32_t LoopDevice::PurgeReceive() {
  queue_.clear();
  return 0;
}

OpenedDevice OpenLoopDevice(const std::string& name, const DeviceContext& context) {
  if (name != "loop://") return OpenedDevice{nullptr, context.codes.bad_name, {}, {}};
  return OpenedDevice{std::make_unique<LoopDevice>(), 0, {}, {}};
}

}  // namespace comterm
