// The USB identity of a Windows COM port, read from the hardware and instance ids
// SetupAPI gives, and the choice of the one port a "usb:" name stands for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/usb_port.h"

namespace comterm {

/// What the system's device list says of one COM port.
struct ComPortIds {
  std::string name;                       ///< "COM3"
  std::string friendly_name;              ///< "USB Serial Port (COM3)"; empty when not known
  std::vector<std::string> hardware_ids;  ///< "USB\VID_0403&PID_6001&REV_0600", ...
  std::vector<std::string> instance_ids;  ///< the port's own, then its parent device's
};

/// The vendor and product ids (lowercase) and the serial number of the USB device behind
/// `port`, from "USB\VID_0403&PID_6001\A10K" or FTDI's "FTDIBUS\VID_0403+PID_6001+A10KA\0000";
/// nullopt when no id names a USB device. The serial is empty when the system made up the
/// instance id ("7&1234&0&0000") because the device has none.
std::optional<UsbName> UsbIdentityOf(const ComPortIds& port);

/// The port chosen for a "usb:" name, or why there is none to take.
struct ComPortChoice {
  std::string name;        ///< "COM3"; empty on failure
  std::string failure;     ///< the message when none or more than one port matched
  bool ambiguous = false;  ///< more than one port matched
};

/// The one port of `ports` whose USB device has the ids of `wanted`, and its serial
/// number when `wanted` gives one.
ComPortChoice ChooseComPort(const std::vector<ComPortIds>& ports, const UsbName& wanted);

}  // namespace comterm
