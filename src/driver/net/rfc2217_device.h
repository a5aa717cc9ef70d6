// The device "rfc2217://HOST:PORT": a serial port served over telnet with the
// COM-PORT-OPTION, its settings, lines and purges sent to the far port.
#pragma once

#include <memory>
#include <string>

#include "driver/net/rfc2217_session.h"
#include "driver/net/stream_device.h"

namespace comterm {

/// An RFC 2217 port. Settings wait for the server's answers for at most
/// kAnswerTimeoutMs; a server that refused the option has no far port to control.
class Rfc2217Device final : public StreamDevice {
 public:
  /// How long a setting waits for the server's answers.
  static constexpr std::uint32_t kAnswerTimeoutMs = 2000;

  /// The device over `transport`, timed and waited for through `context`.
  Rfc2217Device(std::unique_ptr<Transport> transport, const DeviceContext& context);

  /// Offers the option and waits for the server's answer; 0 or the code of the failure
  /// (the aborted code when the context's watch gave the open up).
  std::uint32_t Negotiate();

  std::uint32_t ApplyDcb(const Dcb& dcb) override;
  std::uint32_t ModemStatus(std::uint32_t* bits) override;
  std::uint32_t SetLine(std::uint32_t function) override;
  std::uint32_t SetBreak(bool on) override;
  std::uint32_t PurgeReceive() override;

 private:
  void Decode(std::string_view wire) override;
  std::string Encode(std::string_view bytes) override;
  /// Pumps until `done` holds, the stream ends, `timeout_ms` has passed or the context's
  /// watch gives up: 0 when `done` holds, else the code of the failure.
  template <typename Done>
  std::uint32_t AwaitServer(std::uint32_t timeout_ms, Done done);
  /// Sends one SET-CONTROL value; the answer is not waited for.
  std::uint32_t SetControl(std::uint8_t value);

  DeviceContext context_;
  const DriverErrorCodes& codes_;
  rfc2217::Session session_;
};

/// Opens "rfc2217://HOST:PORT".
OpenedDevice OpenRfc2217Device(const std::string& name, const DeviceContext& context);

}  // namespace comterm
