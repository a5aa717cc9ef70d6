// The serial ports that Linux's sysfs describes, read from a tree under any root.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace comterm {

/// What sysfs tells of the USB device a port belongs to; texts the device does not
/// give are empty.
struct UsbIdentity {
  std::string vendor_id;     ///< idVendor: four lowercase hexadecimal digits, as lsusb shows it
  std::string product_id;    ///< idProduct, likewise
  std::string manufacturer;  ///< the maker's name the device reports
  std::string product;       ///< the product's name the device reports
  std::string serial;        ///< the serial number the device reports
};

/// One serial port as sysfs describes it.
struct SysfsPort {
  std::string name;                ///< the tty's name, as in /dev: "ttyUSB0"
  std::vector<std::string> by_id;  ///< the /dev/serial/by-id links to it, in name order
  std::string driver;              ///< the driver of its hardware; empty when unknown
  std::optional<UsbIdentity> usb;  ///< for a port of a USB device, that device
};

/// The serial ports under `root` (the machine's "/", or a test's copy of the tree): each
/// tty of root/sys/class/tty with a device link, leaving out UART placeholders (a `type`
/// of 0), with the root/dev/serial/by-id links to it, its driver and, for a port of a
/// USB device (an interface of it, or a port below an interface), that device; in name
/// order with numbers compared by value. Nothing is opened; an absent tree gives none.
std::vector<SysfsPort> SysfsSerialPorts(const std::filesystem::path& root);

/// The root sysfs and /dev are read under: "/", or the folder the environment variable
/// COMTERM_SYSFS_ROOT names. The variable is a test aid: it puts a fixture tree, whose
/// device nodes may be links to pseudo-terminals, in the machine's place.
std::filesystem::path SysfsRoot();

/// The listing of `ports`, one row each in their order, in aligned columns: the /dev
/// path, the by-id names (joined by commas), the driver, and for a USB port its
/// VENDOR:PRODUCT ids, maker, product and serial number. An unknown field reads "-";
/// trailing unknown fields and blanks are left out. Control bytes in a device's texts
/// show as "?".
std::vector<std::string> PortListRows(const std::vector<SysfsPort>& ports);

}  // namespace comterm
