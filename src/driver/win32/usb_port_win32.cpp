#include "runtime/win32/windows_api.h"

#include "driver/usb_port.h"

namespace comterm {

// Finding a port by its USB identity is not built for Windows: the name is refused with
// a line that says so, rather than passed on as a file name.
OpenedDevice OpenUsbPort(const std::string& name, const DeviceContext& context) {
  OpenedDevice opened;
  opened.error = ParseUsbName(name) ? ERROR_NOT_SUPPORTED : context.codes.bad_name;
  opened.message = "usb:VID:PID names are not supported on Windows: name the COM port";
  return opened;
}

}  // namespace comterm
