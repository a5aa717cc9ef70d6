#include "driver/usb_hardware_id.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace comterm {
namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The four hexadecimal digits after `key` ("VID_") in `id`, lowercase; empty if none.
std::string IdAfter(const std::string& id, std::string_view key) {
  const std::string upper = Upper(id);
  for (std::size_t at = upper.find(key); at != std::string::npos; at = upper.find(key, at + 1)) {
    const std::string digits = upper.substr(at + key.size(), 4);
    if (digits.size() == 4 && std::all_of(digits.begin(), digits.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c));
        })) {
      std::string lower;
      for (const char c : digits)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return lower;
    }
  }
  return "";
}

// "USB\VID_0403&PID_6001\A10K": the last part is the device's serial number, unless the
// system made the part up for a device without one ("7&1234&0&0000" has '&' in it).
std::string UsbSerial(const std::string& instance_id) {
  const std::size_t slash = instance_id.rfind('\\');
  if (slash == std::string::npos) return "";
  const std::string last = instance_id.substr(slash + 1);
  return last.find('&') == std::string::npos ? last : "";
}

// "FTDIBUS\VID_0403+PID_6001+A10KA\0000": FTDI's driver puts the serial number in the
// middle part and appends the port's letter to it (A for the first port).
std::string FtdiSerial(const std::string& instance_id) {
  const std::size_t end = instance_id.rfind('\\');
  const std::size_t plus = instance_id.rfind('+', end);
  if (end == std::string::npos || plus == std::string::npos || end - plus < 3) return "";
  return instance_id.substr(plus + 1, end - plus - 2);
}

bool IsFtdiBus(const std::string& id) {
  return Upper(id).starts_with("FTDIBUS\\");
}
bool IsUsb(const std::string& id) {
  return Upper(id).starts_with("USB\\");
}

// The ids of `id` when it names a USB device in either form.
std::optional<UsbName> IdsOf(const std::string& id) {
  if (!IsUsb(id) && !IsFtdiBus(id)) return std::nullopt;
  UsbName ids{IdAfter(id, "VID_"), IdAfter(id, "PID_"), ""};
  if (ids.vendor_id.empty() || ids.product_id.empty()) return std::nullopt;
  return ids;
}

bool Matches(const ComPortIds& port, const UsbName& wanted) {
  const std::optional<UsbName> usb = UsbIdentityOf(port);
  return usb && usb->vendor_id == wanted.vendor_id && usb->product_id == wanted.product_id &&
         (wanted.serial.empty() || usb->serial == wanted.serial);
}

// "COM3 (serial A10K)", what tells two candidates apart.
std::string Candidate(const ComPortIds& port) {
  const std::string serial = UsbIdentityOf(port)->serial;
  return port.name + (serial.empty() ? " (no serial number)" : " (serial " + serial + ")");
}

}  // namespace

std::optional<UsbName> UsbIdentityOf(const ComPortIds& port) {
  std::optional<UsbName> found;
  for (const std::string& id : port.hardware_ids) {
    if (!found) found = IdsOf(id);
  }
  if (!found && !port.instance_ids.empty()) found = IdsOf(port.instance_ids.front());
  if (!found) return std::nullopt;
  // The port of a composite device (CDC ACM, "&MI_00") has a made-up instance id; the
  // serial number is in its parent's.
  for (const std::string& id : port.instance_ids) {
    const std::optional<UsbName> ids = IdsOf(id);
    if (!ids || ids->vendor_id != found->vendor_id || ids->product_id != found->product_id)
      continue;
    found->serial = IsFtdiBus(id) ? FtdiSerial(id) : UsbSerial(id);
    if (!found->serial.empty()) break;
  }
  return found;
}

ComPortChoice ChooseComPort(const std::vector<ComPortIds>& ports, const UsbName& wanted) {
  std::vector<const ComPortIds*> found;
  for (const ComPortIds& port : ports) {
    if (Matches(port, wanted)) found.push_back(&port);
  }
  if (found.size() == 1) return ComPortChoice{found.front()->name, "", false};
  if (found.empty())
    return ComPortChoice{"", "no serial port of USB device " + UsbNameText(wanted), false};
  std::string list;
  for (const ComPortIds* port : found) list += (list.empty() ? "" : ", ") + Candidate(*port);
  return ComPortChoice{"",
                       "more than one serial port of USB device " + UsbNameText(wanted) + ": " +
                           list + "; add the serial number (usb:VID:PID:SERIAL) or name the port",
                       true};
}

}  // namespace comterm
