// The 8-bit checksum of original XMODEM, used when the receiver asks with NAK.
#pragma once

#include <cstdint>
#include <string_view>

namespace comterm {

/// The sum of the bytes of `data`, modulo 256.
std::uint8_t Checksum8(std::string_view data);

}  // namespace comterm
