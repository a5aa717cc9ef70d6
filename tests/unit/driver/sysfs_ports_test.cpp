#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/posix/sysfs_ports.h"
#include "driver/posix/usb_lookup.h"

namespace comterm {
namespace {

namespace fs = std::filesystem;

// A sysfs tree of the test's own, with the parts of the real layout the listing reads:
// the tty's device link, driver links, `type`, the by-id links, and the attribute files
// of USB devices.
class SysfsPortsTest : public ::testing::Test {
 protected:
  SysfsPortsTest() {
    std::string pattern = (fs::temp_directory_path() / "comterm-sysfs-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "sys/class/tty");
  }
  ~SysfsPortsTest() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A device under sys/devices bound to `driver` of `bus`.
  fs::path Device(const std::string& path, const std::string& bus, const std::string& driver) {
    const fs::path device = root_ / "sys/devices" / path;
    fs::create_directories(device);
    fs::create_directories(root_ / "sys/bus" / bus / "drivers" / driver);
    fs::create_symlink(fs::relative(root_ / "sys/bus" / bus / "drivers" / driver, device),
                       device / "driver");
    return device;
  }
  // A USB device under sys/devices with its ids and texts (an empty text: no file).
  void UsbDevice(const std::string& path, const std::string& ids, const std::string& maker,
                 const std::string& product, const std::string& serial) {
    const fs::path device = Device(path, "usb", "usb");
    std::ofstream(device / "idVendor") << ids.substr(0, 4) << "\n";
    std::ofstream(device / "idProduct") << ids.substr(5) << "\n";
    if (!maker.empty()) std::ofstream(device / "manufacturer") << maker << "\n";
    if (!product.empty()) std::ofstream(device / "product") << product << "\n";
    if (!serial.empty()) std::ofstream(device / "serial") << serial << "\n";
  }
  void Tty(const std::string& name, const fs::path& device, const std::string& type = "") {
    const fs::path tty = root_ / "sys/class/tty" / name;
    fs::create_directories(tty);
    if (!device.empty()) fs::create_symlink(fs::relative(device, tty), tty / "device");
    if (!type.empty()) std::ofstream(tty / "type") << type << "\n";
  }
  void ById(const std::string& link, const std::string& tty) {
    fs::create_directories(root_ / "dev/serial/by-id");
    fs::create_symlink("../../" + tty, root_ / "dev/serial/by-id" / link);
  }

  // The machine the USB cases look at: an FTDI adapter (usb-serial port below its
  // interface), a second one of the same kind on a hub, a CDC ACM board (the tty's
  // device is the interface), one more ACM board without a serial number, and an 8250.
  void UsbMachine() {
    UsbDevice("usb1/1-1", "0403:6001", "FTDI", "FT232R USB UART", "A10K");
    Device("usb1/1-1/1-1:1.0", "usb", "ftdi_sio");
    Tty("ttyUSB0", Device("usb1/1-1/1-1:1.0/ttyUSB0", "usb-serial", "ftdi_sio"));
    UsbDevice("usb1/1-2", "05e3:0610", "", "USB2.0 Hub", "");
    UsbDevice("usb1/1-2/1-2.3", "0403:6001", "FTDI", "FT232R USB UART", "B20L");
    Device("usb1/1-2/1-2.3/1-2.3:1.0", "usb", "ftdi_sio");
    Tty("ttyUSB1", Device("usb1/1-2/1-2.3/1-2.3:1.0/ttyUSB1", "usb-serial", "ftdi_sio"));
    UsbDevice("usb2/2-1", "2e8a:000a", "Raspberry Pi", "Pico", "E66138935F2B5C2C");
    Tty("ttyACM0", Device("usb2/2-1/2-1:1.0", "usb", "cdc_acm"));
    UsbDevice("usb2/2-2", "1a86:55d4", "", "", "");
    Tty("ttyACM1", Device("usb2/2-2/2-2:1.0", "usb", "cdc_acm"));
    Tty("ttyS0", Device("platform/serial8250", "platform", "serial8250"), "4");
    ById("usb-FTDI_FT232R_USB_UART_A10K-if00-port0", "ttyUSB0");
  }

  fs::path root_;
};

std::vector<std::string> Names(const std::vector<SysfsPort>& ports) {
  std::vector<std::string> names;
  for (const SysfsPort& port : ports) names.push_back(port.name + " " + port.driver);
  return names;
}

TEST_F(SysfsPortsTest, TtysWithAPresentDeviceInNameOrder) {
  const fs::path platform = Device("platform/serial8250", "platform", "serial8250");
  // Newer kernels: the serial core's port and controller devices between tty and UART.
  Device("pnp0/00:00", "pnp", "serial");
  Device("pnp0/00:00/00:00:0", "serial-base", "ctrl");
  const fs::path port = Device("pnp0/00:00/00:00:0/00:00:0.0", "serial-base", "port");
  const struct {
    std::string name;
    fs::path device;
    std::string type;
  } ttys[] = {
      {"tty0", {}, ""},           // a virtual console: no device
      {"console", {}, ""},        // no device
      {"ttyS1", platform, "0"},   // an 8250 placeholder with no UART behind it
      {"ttyS10", platform, "4"},  // sorted after ttyS2
      {"ttyS2", platform, "4"},  {"ttyS0", port, "4"},
  };
  for (const auto& tty : ttys) Tty(tty.name, tty.device, tty.type);

  const std::vector<SysfsPort> ports = SysfsSerialPorts(root_);
  EXPECT_EQ(Names(ports),
            (std::vector<std::string>{"ttyS0 serial", "ttyS2 serial8250", "ttyS10 serial8250"}));
  for (const SysfsPort& found : ports) EXPECT_FALSE(found.usb) << found.name;
}

TEST_F(SysfsPortsTest, NoTtyTreeOrNoPortsListsNothing) {
  EXPECT_TRUE(SysfsSerialPorts(root_ / "absent").empty());
  Tty("tty1", {});
  Tty("ttyS0", Device("platform/serial8250", "platform", "serial8250"), "0");
  EXPECT_TRUE(SysfsSerialPorts(root_).empty());
}

// The listing: aligned columns, "-" for what is unknown, nothing after the last known.
TEST_F(SysfsPortsTest, ListRowsSayWhatEachPortIs) {
  UsbMachine();
  // Columns: path, by-id names, driver, ids, maker, product, serial number.
  const std::string no_id = "-" + std::string(57, ' ');
  const std::string by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0";
  EXPECT_EQ(PortListRows(SysfsSerialPorts(root_)),
            (std::vector<std::string>{
                "/dev/ttyACM0  " + no_id + "  cdc_acm     2e8a:000a  Raspberry Pi  Pico" +
                    "             E66138935F2B5C2C",
                "/dev/ttyACM1  " + no_id + "  cdc_acm     1a86:55d4",
                "/dev/ttyS0    " + no_id + "  serial8250",
                "/dev/ttyUSB0  " + by_id +
                    "  ftdi_sio    0403:6001  FTDI          FT232R USB UART" + "  A10K",
                "/dev/ttyUSB1  " + no_id +
                    "  ftdi_sio    0403:6001  FTDI          FT232R USB UART" + "  B20L",
            }));
}

TEST_F(SysfsPortsTest, ADevicesTextsCannotCarryControlBytes) {
  UsbDevice("usb1/1-1", "0403:6001", "\x1b]0;evil\x07", "", "");
  Tty("ttyACM0", Device("usb1/1-1/1-1:1.0", "usb", "cdc_acm"));
  EXPECT_EQ(PortListRows(SysfsSerialPorts(root_)),
            std::vector<std::string>{"/dev/ttyACM0  -  cdc_acm  0403:6001  ?]0;evil?"});
}

TEST_F(SysfsPortsTest, UsbLookupFindsTheOnePortOfAnIdentity) {
  UsbMachine();
  const std::vector<SysfsPort> ports = SysfsSerialPorts(root_);
  const struct {
    std::string name;
    std::string port;     // the tty found, or
    std::string failure;  // why none was
  } cases[] = {
      {"usb:2e8a:000a", "ttyACM0", ""},       // ACM: the interface's device
      {"usb:2E8A:a", "ttyACM0", ""},          // either case, short ids
      {"usb:1a86:55d4", "ttyACM1", ""},       // no serial number, one port
      {"usb:0403:6001:A10K", "ttyUSB0", ""},  // FTDI: the port below the interface
      {"usb:0403:6001:B20L", "ttyUSB1", ""},  // on a hub: one level deeper
      {"usb:05e3:0610", "", "no serial port of USB device 05e3:0610"},  // the hub has none
      {"usb:0403:6001:C30M", "", "no serial port of USB device 0403:6001:C30M"},
      {"usb:0403:6001", "",
       "more than one serial port of USB device 0403:6001: /dev/ttyUSB0 (serial A10K), "
       "/dev/ttyUSB1 (serial B20L); add the serial number (usb:VID:PID:SERIAL) or name the "
       "port"},
  };
  for (const auto& c : cases) {
    const std::optional<UsbName> name = ParseUsbName(c.name);
    ASSERT_TRUE(name) << c.name;
    const UsbLookup found = FindUsbPort(ports, *name);
    EXPECT_EQ(found.name, c.port) << c.name;
    EXPECT_EQ(found.failure, c.failure) << c.name;
  }
}

TEST(UsbNameTest, OnlyHexIdsOfUpToFourDigitsAndANonEmptySerialParse) {
  for (const char* bad : {"usb:", "usb:0403", "usb:0403:", "usb::6001", "usb:04031:6001",
                          "usb:04g3:6001", "usb:0403:6001:", "USB:0403:6001"}) {
    EXPECT_FALSE(ParseUsbName(bad)) << bad;
  }
  const std::optional<UsbName> name = ParseUsbName("usb:403:6001:A1:B2");
  ASSERT_TRUE(name);
  EXPECT_EQ(UsbNameText(*name), "0403:6001:A1:B2");
}

}  // namespace
}  // namespace comterm
