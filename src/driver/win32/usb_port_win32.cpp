#include "runtime/win32/windows_api.h"

#include "driver/usb_hardware_id.h"
#include "driver/usb_port.h"
#include "driver/win32/com_ports_win32.h"

namespace comterm {

// The device list is read again on every open, so a reconnect finds the adapter under
// whatever COM name it has been given this time.
OpenedDevice OpenUsbPort(const std::string& name, const DeviceContext& context) {
  OpenedDevice opened;
  const std::optional<UsbName> wanted = ParseUsbName(name);
  if (!wanted) {
    opened.error = context.codes.bad_name;
    opened.message = "not a USB device name (usb:VID:PID[:SERIAL]): " + name;
    return opened;
  }
  const ComPortChoice found = ChooseComPort(SetupApiComPorts(), *wanted);
  if (found.name.empty()) {
    opened.error = found.ambiguous ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND;
    opened.message = found.failure;
    return opened;
  }
  opened.platform_name = "\\\\.\\" + found.name;
  return opened;
}

}  // namespace comterm
