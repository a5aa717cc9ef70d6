#include <algorithm>
#include <cstddef>

#include "driver/posix/sysfs_ports.h"

namespace comterm {
namespace {

constexpr std::size_t kColumns = 7;
constexpr const char* kUnknown = "-";

// A device's own texts are shown, never obeyed: control bytes become "?".
std::string Shown(std::string text) {
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
  return text.empty() ? kUnknown : text;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

std::vector<std::string> Fields(const SysfsPort& port) {
  std::vector<std::string> fields{"/dev/" + port.name, Shown(Joined(port.by_id)),
                                  Shown(port.driver)};
  if (port.usb) {
    const UsbIdentity& usb = *port.usb;
    fields.push_back(Shown(usb.vendor_id + ":" + usb.product_id));
    fields.push_back(Shown(usb.manufacturer));
    fields.push_back(Shown(usb.product));
    fields.push_back(Shown(usb.serial));
  }
  while (fields.size() > 1 && fields.back() == kUnknown) fields.pop_back();
  return fields;
}

}  // namespace

std::vector<std::string> PortListRows(const std::vector<SysfsPort>& ports) {
  std::vector<std::vector<std::string>> table;
  std::size_t widths[kColumns] = {};
  for (const SysfsPort& port : ports) {
    table.push_back(Fields(port));
    for (std::size_t column = 0; column < table.back().size(); ++column) {
      widths[column] = std::max(widths[column], table.back()[column].size());
    }
  }
  std::vector<std::string> rows;
  for (const auto& fields : table) {
    std::string row;
    for (std::size_t column = 0; column < fields.size(); ++column) {
      if (column > 0) row.append(2, ' ');
      row += fields[column];
      if (column + 1 < fields.size()) row.append(widths[column] - fields[column].size(), ' ');
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace comterm
