/*
 * Sums bytes as unsigned values, so 0xFF plus 0x02 gives 0x01.
 */
#include "transfer/checksum8.h"

namespace comterm {

std::uint8_t Checksum8(std::string_view data) {
  unsigned sum = 0;
  for (const char c : data) sum += static_cast<std::uint8_t>(c);
  return static_cast<std::uint8_t>(sum);
}

}  // namespace comterm
