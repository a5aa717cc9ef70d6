// The rows "--list" prints on Windows, from what the system's device list says.
#pragma once

#include <string>
#include <vector>

#include "driver/usb_hardware_id.h"

namespace comterm {

/// One aligned row per port, in the order of their numbers (COM2 before COM10): the
/// name, the friendly name, for a USB device its VID:PID and serial number, then the
/// hardware ids joined by commas. "-" stands for what is not known; nothing follows
/// the last known field.
std::vector<std::string> ComPortRows(std::vector<ComPortIds> ports);

}  // namespace comterm
