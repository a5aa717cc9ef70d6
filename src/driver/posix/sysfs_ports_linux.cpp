#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>
#include <tuple>

#include "driver/posix/sysfs_ports.h"

namespace comterm {
namespace {

namespace fs = std::filesystem;

// How far above a tty's device its USB device may sit: the usb-serial port, the
// interface, the device.
constexpr int kUsbLevels = 3;

// "ttyS10" after "ttyS2": the trailing digits compare by value.
std::tuple<std::string, std::size_t, std::string> NameOrder(const std::string& name) {
  const std::size_t digits = name.find_last_not_of("0123456789") + 1;
  return {name.substr(0, digits), name.size() - digits, name.substr(digits)};
}

// The first line of a sysfs attribute; empty when it is absent.
std::string Attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// An 8250 driver registers a tty for every port it might have; those without a UART
// behind them report type 0 (unknown).
bool IsPlaceholder(const fs::path& tty) {
  std::ifstream file(tty / "type");
  int type = -1;
  return file >> type && type == 0;
}

// Newer kernels put a port device of the serial core's own bus ("serial-base") between
// the tty and the hardware; the driver that names the hardware is further up.
std::string DriverOf(fs::path device) {
  std::error_code error;
  for (int level = 0; level < 4 && device.has_relative_path(); ++level) {
    const fs::path driver = fs::read_symlink(device / "driver", error);
    if (error) return "";
    if (driver.string().find("/serial-base/") == std::string::npos) {
      return driver.filename().string();
    }
    device = device.parent_path();
  }
  return "";
}

// The USB device above a tty's device: the first folder upward with vendor and product
// ids. An ACM port's device is the interface, a usb-serial port's the port below it.
std::optional<UsbIdentity> UsbDeviceOf(fs::path device) {
  for (int level = 0; level <= kUsbLevels && device.has_relative_path(); ++level) {
    const std::string vendor = Attribute(device / "idVendor");
    const std::string product = Attribute(device / "idProduct");
    if (!vendor.empty() && !product.empty()) {
      return UsbIdentity{vendor, product, Attribute(device / "manufacturer"),
                         Attribute(device / "product"), Attribute(device / "serial")};
    }
    device = device.parent_path();
  }
  return std::nullopt;
}

// The by-id links of each tty name.
std::multimap<std::string, std::string> ByIdLinks(const fs::path& root) {
  std::multimap<std::string, std::string> links;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(root / "dev/serial/by-id", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (error) continue;
    links.emplace(target.filename().string(),
                  "/dev/serial/by-id/" + entry.path().filename().string());
  }
  return links;
}

}  // namespace

std::vector<SysfsPort> SysfsSerialPorts(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(root / "sys/class/tty", error)) {
    const fs::path tty = entry.path();
    if (!fs::exists(tty / "device", error) || IsPlaceholder(tty)) continue;
    names.push_back(tty.filename().string());
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NameOrder(a) < NameOrder(b); });
  const auto by_id = ByIdLinks(root);
  std::vector<SysfsPort> ports;
  for (const std::string& name : names) {
    SysfsPort port{name, {}, "", std::nullopt};
    const auto [first, last] = by_id.equal_range(name);
    for (auto it = first; it != last; ++it) port.by_id.push_back(it->second);
    std::sort(port.by_id.begin(), port.by_id.end());
    const fs::path device = fs::canonical(root / "sys/class/tty" / name / "device", error);
    if (!error) {
      port.driver = DriverOf(device);
      port.usb = UsbDeviceOf(device);
    }
    ports.push_back(std::move(port));
  }
  return ports;
}

}  // namespace comterm
