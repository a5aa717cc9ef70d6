/*
 * Turns each SysfsPort into a row of fields, each passed through ListField except the /dev path,
 * and hands the table to AlignedRows for column layout.
 */
#include <utility>

#include "driver/list_rows.h"
#include "driver/posix/sysfs_ports.h"

namespace comterm {
namespace {

// No comma comes before the first name: {"a","b"} gives "a,b", and an empty list gives "".
std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

// USB fields are appended only for USB ports, so rows of a table can differ in length.
std::vector<std::string> Fields(const SysfsPort& port) {
  std::vector<std::string> fields{"/dev/" + port.name, ListField(Joined(port.by_id)),
                                  ListField(port.driver)};
  if (port.usb) {
    const UsbIdentity& usb = *port.usb;
    fields.push_back(ListField(usb.vendor_id + ":" + usb.product_id));
    fields.push_back(ListField(usb.manufacturer));
    fields.push_back(ListField(usb.product));
    fields.push_back(ListField(usb.serial));
  }
  return fields;
}

}  // namespace

std::vector<std::string> PortListRows(const std::vector<SysfsPort>& ports) {
  std::vector<std::vector<std::string>> table;
  for (const SysfsPort& port : ports) table.push_back(Fields(port));
  return AlignedRows(std::move(table));
}

}  // namespace comterm
