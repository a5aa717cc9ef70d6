// A device: one kind of port that is not a platform serial device, seen through the few
// operations the router needs. The router keeps the handles, the settings, the pending
// read and the comm-event wait; a device only moves bytes and answers for its lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "driver/comm_api.h"

namespace comterm {

/// The error codes the router and its devices report, in the platform driver's numbering.
struct DriverErrorCodes {
  std::uint32_t bad_argument = 0;  ///< a value the call or the device does not take
  std::uint32_t bad_name = 0;      ///< a device name of a scheme that does not parse
  std::uint32_t aborted = 0;       ///< a read ended by PurgeComm
  std::uint32_t incomplete = 0;    ///< GetOverlappedResult on an operation still pending
  std::uint32_t busy = 0;          ///< a second read while one is pending
  std::uint32_t no_answer = 0;     ///< the far end did not answer a setting in time
  std::uint32_t no_lines = 0;      ///< the device has no modem lines and cannot send a break
};

/// The wait handle of a device whose bytes never arrive on their own.
inline constexpr CommHandle kNoWaitHandle = 0;

/// One open device. Calls that can fail return 0 on success, else the error code.
class Device {
 public:
  virtual ~Device() = default;

  /// Takes what has arrived and sends what the output queue holds, without waiting, and
  /// answers what the device answers itself.
  virtual void Pump() = 0;
  /// The received bytes waiting to be read.
  virtual std::uint32_t Available() const = 0;
  /// Moves up to `size` waiting bytes to `buffer`; returns how many it moved.
  virtual std::uint32_t Take(char* buffer, std::uint32_t size) = 0;
  /// Sends `bytes`; what the far end does not take at once waits in the output queue and
  /// goes out, in order, on later pumps.
  virtual std::uint32_t Write(std::string_view bytes) = 0;
  /// The bytes waiting in the output queue, as a serial driver counts its transmit queue.
  virtual std::uint32_t Unsent() const { return 0; }
  /// Drops what waits in the output queue and has not started to go out.
  virtual void PurgeTransmit() {}
  /// A platform handle signalled when bytes may have arrived, or kNoWaitHandle.
  virtual CommHandle WaitHandle() const = 0;
  /// The code that ended the device (connection closed); 0 while it lasts.
  virtual std::uint32_t Lost() const = 0;
  /// True when a read ends with the first bytes it gets, as on a stream; false when it
  /// waits for every byte it asked for.
  virtual bool EndsReadEarly() const = 0;

  /// Applies line settings that the router has checked already.
  virtual std::uint32_t ApplyDcb(const Dcb& dcb) = 0;
  /// Reads the modem status bits (kMs...) into `bits`.
  virtual std::uint32_t ModemStatus(std::uint32_t* bits) = 0;
  /// Raises or drops a line: kSetRts, kClrRts, kSetDtr or kClrDtr.
  virtual std::uint32_t SetLine(std::uint32_t function) = 0;
  /// Starts or ends a break.
  virtual std::uint32_t SetBreak(bool on) = 0;
  /// Drops every received byte not yet read.
  virtual std::uint32_t PurgeReceive() = 0;
};

/// What a device's factory needs from the driver it opens in.
struct DeviceContext {
  CommApi& platform;              ///< for time, waits on platform handles and error texts
  const DriverErrorCodes& codes;  ///< the codes to report
  const OpenWatch& watch;         ///< the caller's watch, as it stands when the device waits

  /// True when the watch's handle is signalled and its question says to give up; never
  /// waits.
  bool GivenUp() const;
};

/// A device opened, the platform device a name stands for, or why neither.
struct OpenedDevice {
  std::unique_ptr<Device> device;  ///< null when not opened here
  std::uint32_t error = 0;         ///< the code of the failure
  std::string message;             ///< FormatMessageA's text for `error`, when it has its own
  std::string platform_name;       ///< set instead of `device`: the platform driver opens this
};

}  // namespace comterm
