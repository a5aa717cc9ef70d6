// The COM ports the system's device list knows, read through SetupAPI.
#pragma once

#include <vector>

#include "driver/usb_hardware_id.h"

namespace comterm {

/// The present devices of the Ports class that have a port name, each with its friendly
/// name, hardware ids and instance ids (its own and its parent's). No port is opened.
std::vector<ComPortIds> SetupApiComPorts();

}  // namespace comterm
