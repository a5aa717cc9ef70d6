// A byte stream to a far end, as the stream devices use it: the socket in the program,
// a scripted one in tests.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver/comm_api.h"

namespace comterm {

/// A connected, non-blocking byte stream.
class Transport {
 public:
  virtual ~Transport() = default;

  /// Takes what has arrived, without waiting: the byte count, 0 when nothing is waiting,
  /// or -1 with `error` set when the stream has ended.
  virtual std::int64_t Receive(char* buffer, std::size_t size, std::uint32_t* error) = 0;
  /// Sends what the stream has room for, without waiting: the byte count, 0 when it has
  /// none, or -1 with `error` set.
  virtual std::int64_t Send(std::string_view bytes, std::uint32_t* error) = 0;
  /// A handle that a wait of the platform driver sees signalled when bytes have arrived
  /// or the stream ended.
  virtual CommHandle WaitHandle() const = 0;
  /// True when `code`, from Receive or Send, means the stream is gone.
  virtual bool IsLost(std::uint32_t code) const = 0;
};

}  // namespace comterm
