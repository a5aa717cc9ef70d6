// Finding the serial port of a USB device among the ports sysfs describes.
#pragma once

#include <string>
#include <vector>

#include "driver/posix/sysfs_ports.h"
#include "driver/usb_port.h"

namespace comterm {

/// The port found for a USB identity, or why there is none to take.
struct UsbLookup {
  std::string name;        ///< the tty's name ("ttyUSB0"); empty on failure
  std::string failure;     ///< the message when none or more than one port matched
  bool ambiguous = false;  ///< more than one port matched
};

/// The one port of `ports` whose USB device has the ids of `wanted`, and its serial
/// number when `wanted` gives one.
UsbLookup FindUsbPort(const std::vector<SysfsPort>& ports, const UsbName& wanted);

}  // namespace comterm
