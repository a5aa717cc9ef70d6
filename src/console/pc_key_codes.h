// The codes of a PC keyboard: the virtual key and scan codes a PC console reports in a
// key event, and the key codes GetKey returns in the PC keyboard BIOS convention. The VT
// key decoder produces the first two, the keyboard consumes them and produces the third.
#pragma once

#include <cstdint>

namespace comterm {

/// Virtual key codes of the keys named here; a letter or digit key's code is its upper
/// case character.
inline constexpr std::uint16_t kVkBack = 0x08;
inline constexpr std::uint16_t kVkTab = 0x09;
/// Keypad 5 with Num Lock off.
inline constexpr std::uint16_t kVkClear = 0x0C;
inline constexpr std::uint16_t kVkReturn = 0x0D;
inline constexpr std::uint16_t kVkShift = 0x10;
inline constexpr std::uint16_t kVkControl = 0x11;
/// Alt.
inline constexpr std::uint16_t kVkMenu = 0x12;
/// Caps Lock.
inline constexpr std::uint16_t kVkCapital = 0x14;
inline constexpr std::uint16_t kVkEscape = 0x1B;
inline constexpr std::uint16_t kVkSpace = 0x20;
/// Page Up.
inline constexpr std::uint16_t kVkPrior = 0x21;
/// Page Down.
inline constexpr std::uint16_t kVkNext = 0x22;
inline constexpr std::uint16_t kVkEnd = 0x23;
inline constexpr std::uint16_t kVkHome = 0x24;
inline constexpr std::uint16_t kVkLeft = 0x25;
inline constexpr std::uint16_t kVkUp = 0x26;
inline constexpr std::uint16_t kVkRight = 0x27;
inline constexpr std::uint16_t kVkDown = 0x28;
inline constexpr std::uint16_t kVkInsert = 0x2D;
inline constexpr std::uint16_t kVkDelete = 0x2E;
inline constexpr std::uint16_t kVkNumpad8 = 0x68;
/// Keypad '*'.
inline constexpr std::uint16_t kVkMultiply = 0x6A;
/// Keypad '+'.
inline constexpr std::uint16_t kVkAdd = 0x6B;
/// Keypad '-'.
inline constexpr std::uint16_t kVkSubtract = 0x6D;
/// Keypad '/'.
inline constexpr std::uint16_t kVkDivide = 0x6F;
/// F1; F2 to F12 follow it.
inline constexpr std::uint16_t kVkF1 = 0x70;
inline constexpr std::uint16_t kVkNumLock = 0x90;
/// Scroll Lock.
inline constexpr std::uint16_t kVkScroll = 0x91;
/// The US layout's punctuation keys, named by their unshifted character.
inline constexpr std::uint16_t kVkSemicolon = 0xBA;
inline constexpr std::uint16_t kVkEquals = 0xBB;
inline constexpr std::uint16_t kVkComma = 0xBC;
inline constexpr std::uint16_t kVkMinus = 0xBD;
inline constexpr std::uint16_t kVkPeriod = 0xBE;
inline constexpr std::uint16_t kVkSlash = 0xBF;
inline constexpr std::uint16_t kVkBackquote = 0xC0;
inline constexpr std::uint16_t kVkLeftBracket = 0xDB;
inline constexpr std::uint16_t kVkBackslash = 0xDC;
inline constexpr std::uint16_t kVkRightBracket = 0xDD;
inline constexpr std::uint16_t kVkQuote = 0xDE;

/// Scan codes of the keys named here (set 1, make codes). The cursor block's keys share
/// theirs with the keypad keys in the same place.
inline constexpr std::uint8_t kScanEscape = 1;
/// The '1' key; the digit row runs on to '=' (13).
inline constexpr std::uint8_t kScan1 = 2;
inline constexpr std::uint8_t kScanEquals = 13;
inline constexpr std::uint8_t kScanBackspace = 14;
inline constexpr std::uint8_t kScanTab = 15;
inline constexpr std::uint8_t kScanEnter = 28;
inline constexpr std::uint8_t kScanLeftShift = 42;
inline constexpr std::uint8_t kScanLeftAlt = 56;
/// The '/' key, and keypad '/' with the enhanced bit.
inline constexpr std::uint8_t kScanSlash = 53;
inline constexpr std::uint8_t kScanKeypadStar = 55;
/// F1; F2 to F10 follow it.
inline constexpr std::uint8_t kScanF1 = 59;
inline constexpr std::uint8_t kScanF10 = 68;
/// Home, the first of the keypad's scan codes, which run on to Delete.
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPageUp = 73;
inline constexpr std::uint8_t kScanKeypadMinus = 74;
inline constexpr std::uint8_t kScanLeft = 75;
/// Keypad 5.
inline constexpr std::uint8_t kScanKeypadCentre = 76;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanKeypadPlus = 78;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPageDown = 81;
inline constexpr std::uint8_t kScanInsert = 82;
inline constexpr std::uint8_t kScanDelete = 83;
inline constexpr std::uint8_t kScanF11 = 87;
inline constexpr std::uint8_t kScanF12 = 88;

/// The key code GetKey returns for Escape; the relay ends on it.
inline constexpr std::uint8_t kKeyEscape = 27;

/// Extended codes (the code GetKey returns after 0) that are not the key's scan code.
/// Each first code of a run is named; the run follows the scan codes.
inline constexpr std::uint8_t kExtendedShiftTab = 15;
/// Shift+F1; Shift+F2 to Shift+F10 follow it.
inline constexpr std::uint8_t kExtendedShiftF1 = 84;
/// Ctrl+F1; Ctrl+F2 to Ctrl+F10 follow it.
inline constexpr std::uint8_t kExtendedCtrlF1 = 94;
/// Alt+F1; Alt+F2 to Alt+F10 follow it.
inline constexpr std::uint8_t kExtendedAltF1 = 104;
inline constexpr std::uint8_t kExtendedCtrlLeft = 115;
inline constexpr std::uint8_t kExtendedCtrlRight = 116;
inline constexpr std::uint8_t kExtendedCtrlEnd = 117;
inline constexpr std::uint8_t kExtendedCtrlPageDown = 118;
inline constexpr std::uint8_t kExtendedCtrlHome = 119;
/// Alt+1; the Alt codes of the digit row run on to Alt+= (131).
inline constexpr std::uint8_t kExtendedAlt1 = 120;
inline constexpr std::uint8_t kExtendedCtrlPageUp = 132;
/// F11, then F12.
inline constexpr std::uint8_t kExtendedF11 = 133;
inline constexpr std::uint8_t kExtendedShiftF11 = 135;
inline constexpr std::uint8_t kExtendedCtrlF11 = 137;
inline constexpr std::uint8_t kExtendedAltF11 = 139;
inline constexpr std::uint8_t kExtendedCtrlUp = 141;
inline constexpr std::uint8_t kExtendedCtrlKeypadMinus = 142;
inline constexpr std::uint8_t kExtendedCtrlKeypadCentre = 143;
inline constexpr std::uint8_t kExtendedCtrlDown = 145;
inline constexpr std::uint8_t kExtendedCtrlInsert = 146;
inline constexpr std::uint8_t kExtendedCtrlDelete = 147;
inline constexpr std::uint8_t kExtendedCtrlTab = 148;
inline constexpr std::uint8_t kExtendedCtrlSlash = 149;
inline constexpr std::uint8_t kExtendedCtrlKeypadStar = 150;
/// Alt+Home; the Alt codes of the cursor block run on to Alt+Delete (163).
inline constexpr std::uint8_t kExtendedAltHome = 151;
inline constexpr std::uint8_t kExtendedAltSlash = 164;
inline constexpr std::uint8_t kExtendedAltEnter = 166;

}  // namespace comterm
