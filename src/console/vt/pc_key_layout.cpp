/*
 * Turns ASCII bytes into PC key-down events by looking each character up in a US key table.
 * PrintableKey finds the key and whether Shift is needed, and ControlKey reuses that lookup for
 * Ctrl combinations. AsciiKeyEvent routes Backspace, Tab, Enter and Escape to their own keys
 * before either.
 */
#include "console/vt/pc_key_layout.h"

#include <array>

#include "console/pc_key_codes.h"

namespace comterm {

namespace {

// One key: its scan code, its virtual key code, and the characters it types without and with
// Shift.
struct KeyCap {
  std::uint8_t scan;
  std::uint8_t vk;
  char plain;
  char shifted;
};

// The character keys of the US layout.
constexpr std::array<KeyCap, 48> kKeyCaps = {{
    {2, '1', '1', '!'},
    {3, '2', '2', '@'},
    {4, '3', '3', '#'},
    {5, '4', '4', '$'},
    {6, '5', '5', '%'},
    {7, '6', '6', '^'},
    {8, '7', '7', '&'},
    {9, '8', '8', '*'},
    {10, '9', '9', '('},
    {11, '0', '0', ')'},
    {12, kVkMinus, '-', '_'},
    {13, kVkEquals, '=', '+'},
    {16, 'Q', 'q', 'Q'},
    {17, 'W', 'w', 'W'},
    {18, 'E', 'e', 'E'},
    {19, 'R', 'r', 'R'},
    {20, 'T', 't', 'T'},
    {21, 'Y', 'y', 'Y'},
    {22, 'U', 'u', 'U'},
    {23, 'I', 'i', 'I'},
    {24, 'O', 'o', 'O'},
    {25, 'P', 'p', 'P'},
    {26, kVkLeftBracket, '[', '{'},
    {27, kVkRightBracket, ']', '}'},
    {30, 'A', 'a', 'A'},
    {31, 'S', 's', 'S'},
    {32, 'D', 'd', 'D'},
    {33, 'F', 'f', 'F'},
    {34, 'G', 'g', 'G'},
    {35, 'H', 'h', 'H'},
    {36, 'J', 'j', 'J'},
    {37, 'K', 'k', 'K'},
    {38, 'L', 'l', 'L'},
    {39, kVkSemicolon, ';', ':'},
    {40, kVkQuote, '\'', '"'},
    {41, kVkBackquote, '`', '~'},
    {43, kVkBackslash, '\\', '|'},
    {44, 'Z', 'z', 'Z'},
    {45, 'X', 'x', 'X'},
    {46, 'C', 'c', 'C'},
    {47, 'V', 'v', 'V'},
    {48, 'B', 'b', 'B'},
    {49, 'N', 'n', 'N'},
    {50, 'M', 'm', 'M'},
    {51, kVkComma, ',', '<'},
    {52, kVkPeriod, '.', '>'},
    {53, kVkSlash, '/', '?'},
    {57, kVkSpace, ' ', ' '},
}};

KeyEventRecord KeyDown(std::uint16_t vk, std::uint16_t scan, std::uint8_t character,
                       std::uint32_t state) {
  return {1, 1, vk, scan, static_cast<char>(character), state};
}

// Searches in table order, checking plain before shifted for each key, so space, listed both ways,
// comes back without Shift. A byte that no key types gets virtual key and scan code 0.
KeyEventRecord PrintableKey(std::uint8_t byte) {
  for (const KeyCap& cap : kKeyCaps) {
    if (cap.plain == static_cast<char>(byte)) return KeyDown(cap.vk, cap.scan, byte, 0);
    if (cap.shifted == static_cast<char>(byte)) {
      return KeyDown(cap.vk, cap.scan, byte, kShiftPressed);
    }
  }
  return KeyDown(0, 0, byte, 0);
}

// A control character comes from Ctrl with the key of the character 64 above it ('@' for
// 0, '\\' for 28), a letter's key without Shift.
KeyEventRecord ControlKey(std::uint8_t byte) {
  // For byte 3 the symbol is 'C', lowered to 'c', giving the C key with Ctrl only. Byte 0 gives
  // '@', the shifted 2 key, so it reports Ctrl and Shift.
  const auto symbol = static_cast<std::uint8_t>(byte + 0x40);
  const bool letter = symbol >= 'A' && symbol <= 'Z';
  const KeyEventRecord cap = PrintableKey(letter ? symbol + 0x20 : symbol);
  // Shift carries over from the looked-up key, and every other bit of its state is dropped.
  const std::uint32_t state = kLeftCtrlPressed | (cap.dwControlKeyState & kShiftPressed);
  return KeyDown(cap.wVirtualKeyCode, cap.wVirtualScanCode, byte, state);
}

}  // namespace

KeyEventRecord AsciiKeyEvent(std::uint8_t byte) {
  // These four are checked before the Ctrl mapping, so they report their own keys rather than Ctrl
  // with H, I, M or [. Byte 127 also reports Backspace, with character 8.
  switch (byte) {
    case '\b':
    case 0x7F:
      return KeyDown(kVkBack, kScanBackspace, '\b', 0);
    case '\t':
      return KeyDown(kVkTab, kScanTab, '\t', 0);
    case '\r':
      return KeyDown(kVkReturn, kScanEnter, '\r', 0);
    case 0x1B:
      return KeyDown(kVkEscape, kScanEscape, 0x1B, 0);
    default:
      break;
  }
  return byte < 0x20 ? ControlKey(byte) : PrintableKey(byte);
}

KeyEventRecord ForeignCharacterKeyEvent(std::uint8_t byte) {
  return KeyDown(0, 0, byte, 0);
}

}  // namespace comterm
