/*
 * Resolves a "usb:VID:PID[:SERIAL]" name on Linux. The name is parsed, and the serial ports that
 * sysfs lists are filtered to those whose USB vendor id, product id and (when given) serial number
 * match. A single match becomes the path the platform driver opens instead. No match, or several,
 * fails with an error code and a message.
 */
#include <cerrno>

#include "driver/posix/usb_lookup.h"

namespace comterm {
namespace {

// A port with no USB identity never matches. An empty wanted serial matches any serial, including
// an empty one.
bool Matches(const SysfsPort& port, const UsbName& wanted) {
  return port.usb && port.usb->vendor_id == wanted.vendor_id &&
         port.usb->product_id == wanted.product_id &&
         (wanted.serial.empty() || port.usb->serial == wanted.serial);
}

// "/dev/ttyUSB0 (serial A10K)", what tells two candidates apart.
std::string Candidate(const SysfsPort& port) {
  // This is only called for ports that passed Matches, so port.usb is set here.
  const std::string& serial = port.usb->serial;
  return "/dev/" + port.name +
         (serial.empty() ? " (no serial number)" : " (serial " + serial + ")");
}

}  // namespace

UsbLookup FindUsbPort(const std::vector<SysfsPort>& ports, const UsbName& wanted) {
  std::vector<const SysfsPort*> found;
  for (const SysfsPort& port : ports) {
    if (Matches(port, wanted)) found.push_back(&port);
  }
  if (found.size() == 1) return UsbLookup{found.front()->name, "", false};
  if (found.empty())
    return UsbLookup{"", "no serial port of USB device " + UsbNameText(wanted), false};
  // With two matches, for example serials A and B, the list reads "/dev/ttyUSB0 (serial A),
  // /dev/ttyUSB1 (serial B)", in the order the ports were listed.
  std::string list;
  for (const SysfsPort* port : found) list += (list.empty() ? "" : ", ") + Candidate(*port);
  return UsbLookup{"",
                   "more than one serial port of USB device " + UsbNameText(wanted) + ": " + list +
                       "; add the serial number (usb:VID:PID:SERIAL) or name the port",
                   true};
}

OpenedDevice OpenUsbPort(const std::string& name, const DeviceContext& context) {
  OpenedDevice opened;
  const std::optional<UsbName> wanted = ParseUsbName(name);
  if (!wanted) {
    opened.error = context.codes.bad_name;
    opened.message = "not a USB device name (usb:VID:PID[:SERIAL]): " + name;
    return opened;
  }
  const std::filesystem::path root = SysfsRoot();
  const UsbLookup found = FindUsbPort(SysfsSerialPorts(root), *wanted);
  if (found.name.empty()) {
    // An ambiguous name gives EINVAL and an unmatched one gives ENOENT; the message carries the
    // detail.
    opened.error = found.ambiguous ? EINVAL : ENOENT;
    opened.message = found.failure;
    return opened;
  }
  // The path is built under the same root that the sysfs scan read, as root/dev/name.
  opened.platform_name = (root / "dev" / found.name).string();
  return opened;
}

}  // namespace comterm
