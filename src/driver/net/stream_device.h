// A device over a byte stream that carries the line's bytes as they are: tcp://, and the
// base of the devices that speak a protocol over their stream.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "driver/device.h"
#include "driver/net/transport.h"

namespace comterm {

/// A stream device. Writes go to the stream as far as it takes them, the rest waits here
/// in order, and goes out on later pumps; received bytes wait here until read. A raw
/// stream has no far settings, which are accepted, and no modem lines or break, which
/// fail with the code that says so.
class StreamDevice : public Device {
 public:
  /// The device over `transport`; `no_lines` is the code of a line or break request.
  StreamDevice(std::unique_ptr<Transport> transport, std::uint32_t no_lines);

  void Pump() override;
  std::uint32_t Available() const override;
  std::uint32_t Take(char* buffer, std::uint32_t size) override;
  std::uint32_t Write(std::string_view bytes) override;
  std::uint32_t Unsent() const override { return static_cast<std::uint32_t>(unsent_bytes_); }
  void PurgeTransmit() override;
  /// The stream's handle, or none while the received data is at its bound: the stream
  /// cannot bring more until some is read, and its handle would stay signalled.
  CommHandle WaitHandle() const override;
  std::uint32_t Lost() const override { return lost_; }
  bool EndsReadEarly() const override { return true; }

  std::uint32_t ApplyDcb(const Dcb&) override { return 0; }
  std::uint32_t ModemStatus(std::uint32_t*) override { return no_lines_; }
  std::uint32_t SetLine(std::uint32_t) override { return no_lines_; }
  std::uint32_t SetBreak(bool) override { return no_lines_; }
  std::uint32_t PurgeReceive() override;

 protected:
  /// Takes bytes off the stream into the received data; the protocol's replies are sent.
  virtual void Decode(std::string_view wire) { received_.append(wire); }
  /// The stream bytes that carry the data `bytes`.
  virtual std::string Encode(std::string_view bytes) { return std::string(bytes); }
  /// Queues `bytes` as one piece that goes out whole, and sends what the stream takes
  /// now; a failure that ends the stream marks the device lost.
  std::uint32_t Send(std::string_view bytes);

  std::string received_;    ///< data bytes received and not yet read
  std::uint32_t lost_ = 0;  ///< the code that ended the stream; 0 while it lasts

 private:
  /// Sends the queued pieces as far as the stream takes them; 0 or the failure's code.
  std::uint32_t Flush();

  std::unique_ptr<Transport> transport_;
  std::uint32_t no_lines_;
  std::deque<std::string> unsent_;  ///< pieces not yet sent, oldest first
  std::size_t front_sent_ = 0;      ///< the bytes of the first piece already sent
  std::size_t unsent_bytes_ = 0;    ///< the bytes of every piece not yet sent
};

/// Opens "tcp://HOST:PORT".
OpenedDevice OpenTcpDevice(const std::string& name, const DeviceContext& context);

}  // namespace comterm
