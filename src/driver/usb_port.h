// "usb:VID:PID[:SERIAL]": a serial port named by the identity of its USB device, found
// again on each open, whatever the system has named it this time.
#pragma once

#include <optional>
#include <string>

#include "driver/device.h"

namespace comterm {

/// The identity a "usb:" name gives.
struct UsbName {
  std::string vendor_id;   ///< four lowercase hexadecimal digits
  std::string product_id;  ///< four lowercase hexadecimal digits
  std::string serial;      ///< the serial number; empty when not given
};

/// Reads "usb:VID:PID" or "usb:VID:PID:SERIAL", the ids of one to four hexadecimal
/// digits in either case; nullopt when `name` is not of that form.
std::optional<UsbName> ParseUsbName(const std::string& name);

/// The identity as messages name it: "0403:6001", or "0403:6001:A10K" with a serial.
std::string UsbNameText(const UsbName& name);

/// Opens "usb:VID:PID[:SERIAL]": looks up the one serial port of that USB device and
/// names it for the platform driver to open in its place. None, or more than one, fails
/// with a message that says so (listing the candidates).
OpenedDevice OpenUsbPort(const std::string& name, const DeviceContext& context);

}  // namespace comterm
