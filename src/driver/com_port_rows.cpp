#include "driver/com_port_rows.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <tuple>

namespace comterm {
namespace {

constexpr std::size_t kColumns = 5;
constexpr const char* kUnknown = "-";

// A device's own texts are shown, never obeyed: control bytes become "?".
std::string Shown(std::string text) {
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
  return text.empty() ? kUnknown : text;
}

// The number of "COM12"; 0 for a name of another form, which then sorts last.
unsigned long ComNumber(const std::string& name) {
  if (name.size() < 4 || name.size() > 12) return 0;
  for (std::size_t at = 0; at < 3; ++at) {
    if (std::toupper(static_cast<unsigned char>(name[at])) != "COM"[at]) return 0;
  }
  if (name.find_first_not_of("0123456789", 3) != std::string::npos) return 0;
  return std::stoul(name.substr(3));
}

bool Before(const ComPortIds& a, const ComPortIds& b) {
  const unsigned long left = ComNumber(a.name);
  const unsigned long right = ComNumber(b.name);
  return std::make_tuple(left == 0, left, a.name) < std::make_tuple(right == 0, right, b.name);
}

std::vector<std::string> Fields(const ComPortIds& port) {
  std::vector<std::string> fields{Shown(port.name), Shown(port.friendly_name)};
  const std::optional<UsbName> usb = UsbIdentityOf(port);
  fields.push_back(usb ? usb->vendor_id + ":" + usb->product_id : kUnknown);
  fields.push_back(Shown(usb ? usb->serial : ""));
  std::string ids;
  for (const std::string& id : port.hardware_ids) ids += (ids.empty() ? "" : ",") + id;
  fields.push_back(Shown(ids));
  while (fields.size() > 1 && fields.back() == kUnknown) fields.pop_back();
  return fields;
}

}  // namespace

std::vector<std::string> ComPortRows(std::vector<ComPortIds> ports) {
  std::sort(ports.begin(), ports.end(), Before);
  std::vector<std::vector<std::string>> table;
  std::size_t widths[kColumns] = {};
  for (const ComPortIds& port : ports) {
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
