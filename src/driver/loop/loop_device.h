// The loopback device "loop://": what is written is queued to be read back.
#pragma once

#include <deque>
#include <string>

#include "driver/device.h"

namespace comterm {

/// A loopback plug: a byte queue, with RTS wired back to CTS and DTR to DSR and carrier
/// detect. Nothing else writes to it, so its bytes never arrive on their own.
class LoopDevice final : public Device {
 public:
  void Pump() override {}
  std::uint32_t Available() const override;
  std::uint32_t Take(char* buffer, std::uint32_t size) override;
  std::uint32_t Write(std::string_view bytes) override;
  CommHandle WaitHandle() const override { return kNoWaitHandle; }
  std::uint32_t Lost() const override { return 0; }
  bool EndsReadEarly() const override { return false; }

  std::uint32_t ApplyDcb(const Dcb&) override { return 0; }
  std::uint32_t ModemStatus(std::uint32_t* bits) override {
    *bits = raised_;
    return 0;
  }
  std::uint32_t SetLine(std::uint32_t function) override;
  std::uint32_t SetBreak(bool) override { return 0; }
  std::uint32_t PurgeReceive() override;

 private:
  std::deque<char> queue_;    ///< bytes written and not yet read, oldest first
  std::uint32_t raised_ = 0;  ///< the kMs... bits the raised lines loop to
};

/// Opens "loop://"; any other name of the scheme does not parse.
OpenedDevice OpenLoopDevice(const std::string& name, const DeviceContext& context);

}  // namespace comterm
