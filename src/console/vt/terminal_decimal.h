// Decimal numbers for composed sequences, written without a temporary string.
#pragma once

#include <string>

namespace comterm {

/// Appends `value` in decimal, without leading zeros.
inline void AppendDecimal(std::string& out, unsigned value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out += digits[--n];
}

}  // namespace comterm
