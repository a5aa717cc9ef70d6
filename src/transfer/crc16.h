// The 16-bit CRC that XMODEM-CRC, XMODEM-1K and YMODEM append to each block.
#pragma once

#include <cstdint>
#include <string_view>

namespace comterm {

/// CRC-16/XMODEM of `data`: polynomial 0x1021, initial value 0, no reflection, no final
/// XOR. `crc` continues a CRC over data that came before.
std::uint16_t Crc16Xmodem(std::string_view data, std::uint16_t crc = 0);

}  // namespace comterm
