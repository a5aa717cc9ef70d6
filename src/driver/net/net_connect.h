// Connecting the network devices: the name parsed, the host resolved and connected to.
#pragma once

#include <memory>
#include <string>

#include "driver/device.h"
#include "driver/net/transport.h"

namespace comterm {

/// Connects to the host and port of the network device name `name`, unless the context's
/// watch gives up first (the aborted code); null on failure, with the code, and for a
/// host that did not resolve the text, set in `failure`.
std::unique_ptr<Transport> ConnectTo(const std::string& name, const DeviceContext& context,
                                     OpenedDevice* failure);

}  // namespace comterm
