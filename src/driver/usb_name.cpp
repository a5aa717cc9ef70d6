/*
 * Parses and prints "usb:" names. Vendor and product ids are normalised to four lowercase
 * hexadecimal digits, so "usb:403:6001" and "usb:0403:6001" give the same identity. An optional
 * serial number follows a third colon.
 */
#include <algorithm>
#include <cctype>

#include "driver/usb_port.h"

namespace comterm {
namespace {

constexpr std::string_view kPrefix = "usb:";

// One to four hexadecimal digits, as four lowercase ones; empty when `text` is not.
std::string HexId(std::string_view text) {
  if (text.empty() || text.size() > 4) return "";
  // The string starts with the padding zeros: "403" gives one '0', then the digits are appended,
  // giving "0403".
  std::string id(4 - text.size(), '0');
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return "";
    id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return id;
}

}  // namespace

std::optional<UsbName> ParseUsbName(const std::string& name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = std::string_view(name).substr(kPrefix.size());
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // The serial is everything after the second colon, so it may itself hold colons.
  // "usb:0403:6001:" has an empty serial and is rejected below.
  const std::size_t end = rest.find(':', colon + 1);
  UsbName parsed{
      HexId(rest.substr(0, colon)),
      HexId(rest.substr(colon + 1, end == std::string_view::npos ? end : end - colon - 1)),
      end == std::string_view::npos ? "" : std::string(rest.substr(end + 1))};
  if (parsed.vendor_id.empty() || parsed.product_id.empty()) return std::nullopt;
  if (end != std::string_view::npos && parsed.serial.empty()) return std::nullopt;
  return parsed;
}

std::string UsbNameText(const UsbName& name) {
  const std::string ids = name.vendor_id + ":" + name.product_id;
  return name.serial.empty() ? ids : ids + ":" + name.serial;
}

}  // namespace comterm
