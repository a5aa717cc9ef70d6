// The kinds of port that are not platform serial devices, by the start of their name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "driver/device.h"

namespace comterm {

/// One kind of port: the names it takes and how to open one.
struct Scheme {
  std::string_view prefix;  ///< names starting with this open a device of this kind
  /// Opens the device that `name` names.
  OpenedDevice (*open)(const std::string& name, const DeviceContext& context);
  /// True when `code` means a device of this kind is gone; null when only Lost() says so.
  bool (*is_lost)(std::uint32_t code);
};

/// Every scheme, in the order names are matched.
std::span<const Scheme> SchemeTable();

/// The scheme of `schemes` whose prefix starts `name`, or null for a platform device name.
const Scheme* FindScheme(const std::string& name, std::span<const Scheme> schemes = SchemeTable());

}  // namespace comterm
