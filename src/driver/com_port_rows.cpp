/*
 * Sorts the ports by COM number, turns each into a list of fields, and hands the table to
 * AlignedRows to line up the columns. ComNumber reads the number, Before orders by it with
 * unnumbered names last, and Fields builds the columns and trims the trailing unknown ones.
 */
#include "driver/com_port_rows.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <tuple>
#include <utility>

#include "driver/list_rows.h"

namespace comterm {
namespace {

// The number of "COM12"; 0 for a name of another form, which then sorts last.
unsigned long ComNumber(const std::string& name) {
  // A name must be "COM" plus 1 to 9 digits, so stoul never overflows. "COM" alone is 3 characters
  // and returns 0, and so does "COM0", so it sorts with the names of other forms.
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
  // The tuple compares first whether the name has no number, then the number, then the name. So
  // COM2 (false, 2) comes before COM10 (false, 10), and "LPT1" (true, 0) comes after every
  // numbered port, ordered among the other unnumbered names by name.
  return std::make_tuple(left == 0, left, a.name) < std::make_tuple(right == 0, right, b.name);
}

std::vector<std::string> Fields(const ComPortIds& port) {
  std::vector<std::string> fields{ListField(port.name), ListField(port.friendly_name)};
  const std::optional<UsbName> usb = UsbIdentityOf(port);
  fields.push_back(usb ? usb->vendor_id + ":" + usb->product_id : kUnknownField);
  fields.push_back(ListField(usb ? usb->serial : ""));
  std::string ids;
  for (const std::string& id : port.hardware_ids) ids += (ids.empty() ? "" : ",") + id;
  fields.push_back(ListField(ids));
  while (fields.size() > 1 && fields.back() == kUnknownField) fields.pop_back();
  return fields;
}

}  // namespace

std::vector<std::string> ComPortRows(std::vector<ComPortIds> ports) {
  std::sort(ports.begin(), ports.end(), Before);
  std::vector<std::vector<std::string>> table;
  for (const ComPortIds& port : ports) table.push_back(Fields(port));
  return AlignedRows(std::move(table));
}

}  // namespace comterm
