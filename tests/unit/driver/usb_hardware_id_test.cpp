/*
 * Checks three things about COM ports described by their SetupAPI hardware ids and instance ids.
 * First, how a USB vendor id, product id and serial are pulled from those ids. Second, how one
 * port is chosen for a wanted vendor:product[:serial]. Third, how the ports are laid out as text
 * rows. The constants below are the shared input. Tests copy them and then edit the copy when a
 * case needs a variant, so the constants themselves are never changed.
 */
#include "driver/usb_hardware_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/com_port_rows.h"

namespace comterm {
namespace {

// COM ports as SetupAPI describes them on a real machine, one of each kind of driver.
const ComPortIds kFtdiVcp{"COM3",
                          "USB Serial Port (COM3)",
                          {"USB\\VID_0403&PID_6001&REV_0600", "USB\\VID_0403&PID_6001"},
                          {"USB\\VID_0403&PID_6001\\A10K", "USB\\ROOT_HUB30\\4&2d2c0f5&0&0"}};
// Here the vendor and product ids only appear inside the FTDIBUS ids. The expected serial B20L is
// the tail of the USB parent's instance id, not the B20LA in the FTDIBUS id, which carries an
// extra letter.
const ComPortIds kFtdiBus{
    "COM4",
    "USB Serial Port (COM4)",
    {"FTDIBUS\\COMPORT&VID_0403&PID_6001"},
    {"FTDIBUS\\VID_0403+PID_6001+B20LA\\0000", "USB\\VID_0403&PID_6001\\B20L"}};
// This is one interface (MI_00) of a composite device. Its own instance id has no serial, so the
// serial has to come from the second, parent instance id.
const ComPortIds kCdcAcm{
    "COM10",
    "USB Serial Device (COM10)",
    {"USB\\VID_2E8A&PID_000A&REV_0100&MI_00", "USB\\VID_2E8A&PID_000A&MI_00"},
    {"USB\\VID_2E8A&PID_000A&MI_00\\7&1234&0&0000", "USB\\VID_2E8A&PID_000A\\E66138935F2B5C2C"}};
// The instance id here holds '&' characters, and the test expects it to give no serial.
const ComPortIds kCh340{
    "COM2",
    "USB-SERIAL CH340 (COM2)",
    {"USB\\VID_1A86&PID_7523&REV_0264", "USB\\VID_1A86&PID_7523"},
    {"USB\\VID_1A86&PID_7523\\5&3753427a&0&3", "USB\\ROOT_HUB30\\4&2d2c0f5&0&0"}};
// This port has no USB ids at all, so UsbIdentityOf is expected to return an empty optional.
const ComPortIds kUart{
    "COM1", "Communications Port (COM1)", {"ACPI\\PNP0501"}, {"ACPI\\PNP0501\\0"}};

// The expected ids are lower-case hex even where the hardware id is upper case, for example 2E8A
// becomes 2e8a.
TEST(UsbHardwareIdTest, ReadsTheIdsAndSerialOfEachKindOfPort) {
  struct Case {
    const ComPortIds& port;
    const char* ids;  // "vid:pid:serial", or "" for no USB device
  };
  const Case cases[] = {
      {kFtdiVcp, "0403:6001:A10K"},
      {kFtdiBus, "0403:6001:B20L"},
      {kCdcAcm, "2e8a:000a:E66138935F2B5C2C"},  // the serial from the composite parent
      {kCh340, "1a86:7523:"},                   // no serial: the instance id is made up
      {kUart, ""},
  };
  for (const Case& c : cases) {
    const std::optional<UsbName> usb = UsbIdentityOf(c.port);
    // An empty optional renders as "", which keeps a non-USB port apart from a USB device without
    // a serial ("1a86:7523:").
    const std::string got =
        usb ? usb->vendor_id + ":" + usb->product_id + ":" + usb->serial : std::string();
    EXPECT_EQ(got, c.ids) << c.port.name;
  }
  // Dropping the parent instance id leaves only the interface's id, so the vendor and product
  // still match but the serial comes back empty.
  ComPortIds lone = kCdcAcm;
  lone.instance_ids.pop_back();
  EXPECT_EQ(UsbIdentityOf(lone)->serial, "") << "an interface's own instance id has no serial";
}

// The copy differs from kFtdiVcp only in its name and serial, so vendor:product alone now matches
// two ports.
TEST(UsbHardwareIdTest, ChoosesTheOnePortOrSaysWhyNot) {
  ComPortIds second = kFtdiVcp;
  second.name = "COM7";
  second.instance_ids.front() = "USB\\VID_0403&PID_6001\\C30M";
  const std::vector<ComPortIds> ports{kUart, kFtdiVcp, kCdcAcm, kCh340, second};
  struct Case {
    UsbName wanted;
    std::string name;
    std::string failure;
  };
  // Serials compare case-sensitively: "a10k" finds nothing even though A10K exists. An empty
  // wanted serial matches any serial, but only while a single port fits. The failure text leaves
  // out the serial part when none was asked for.
  const Case cases[] = {
      {{"2e8a", "000a", ""}, "COM10", ""},
      {{"1a86", "7523", ""}, "COM2", ""},
      {{"0403", "6001", "C30M"}, "COM7", ""},
      {{"0403", "6001", "A10K"}, "COM3", ""},
      {{"0403", "6001", "a10k"}, "", "no serial port of USB device 0403:6001:a10k"},
      {{"0403", "6015", ""}, "", "no serial port of USB device 0403:6015"},
      {{"0403", "6001", ""},
       "",
       "more than one serial port of USB device 0403:6001: COM3 (serial A10K), COM7 (serial "
       "C30M); add the serial number (usb:VID:PID:SERIAL) or name the port"},
  };
  for (const Case& c : cases) {
    const ComPortChoice got = ChooseComPort(ports, c.wanted);
    EXPECT_EQ(got.name, c.name) << UsbNameText(c.wanted);
    EXPECT_EQ(got.failure, c.failure);
    // The ambiguous flag is set only for the "more than one" failure, never for a device that is
    // missing.
    EXPECT_EQ(got.ambiguous, c.name.empty() && c.failure.starts_with("more"));
  }
  // Serial B20L must match the USB parent id of the FTDIBUS port, not the B20LA in the FTDIBUS id.
  const ComPortChoice bus = ChooseComPort({kFtdiBus, kCh340}, {"0403", "6001", "B20L"});
  EXPECT_EQ(bus.name, "COM4") << "FTDI's own driver: the port letter is not the serial's";
}

// Rows sort by the number after COM, so COM9 comes before COM10. Columns are padded to their
// widest entry, an unknown vendor:product or serial shows as "-", and hardware ids are joined with
// commas. A port with no ids (COM9) gets only its name and friendly name. The ESC control
// character in the name becomes '?'.
TEST(ComPortRowsTest, SortsByNumberAlignsAndShowsOnlyWhatIsKnown) {
  ComPortIds odd = kCh340;
  odd.name = "COM12";
  odd.friendly_name = "Bad\x1b[2Jname";
  const std::vector<std::string> rows =
      ComPortRows({kCdcAcm, odd, kFtdiVcp, ComPortIds{"COM9", "\\Device\\Serial8", {}, {}}, kUart});
  const std::vector<std::string> expected{
      "COM1   Communications Port (COM1)  -          -                 ACPI\\PNP0501",
      "COM3   USB Serial Port (COM3)      0403:6001  A10K              "
      "USB\\VID_0403&PID_6001&REV_0600,USB\\VID_0403&PID_6001",
      "COM9   \\Device\\Serial8",
      "COM10  USB Serial Device (COM10)   2e8a:000a  E66138935F2B5C2C  "
      "USB\\VID_2E8A&PID_000A&REV_0100&MI_00,USB\\VID_2E8A&PID_000A&MI_00",
      "COM12  Bad?[2Jname                 1a86:7523  -                 "
      "USB\\VID_1A86&PID_7523&REV_0264,USB\\VID_1A86&PID_7523",
  };
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace comterm
