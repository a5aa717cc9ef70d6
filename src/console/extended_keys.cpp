// Extended key codes: the scan code of a special key, shifted by the modifier held.
#include "console/keyboard.h"
#include "console/pc_key_codes.h"

namespace comterm {

// Ctrl with keypad '+' keeps the key's scan code.
const std::array<std::uint8_t, 13> CtrlKeypadCodes = {
    kExtendedCtrlHome,  kExtendedCtrlUp,           kExtendedCtrlPageUp,   kExtendedCtrlKeypadMinus,
    kExtendedCtrlLeft,  kExtendedCtrlKeypadCentre, kExtendedCtrlRight,    kScanKeypadPlus,
    kExtendedCtrlEnd,   kExtendedCtrlDown,         kExtendedCtrlPageDown, kExtendedCtrlInsert,
    kExtendedCtrlDelete};

namespace {

enum class Modifier { kNone, kShift, kCtrl, kAlt };

// Only the strongest modifier held counts.
Modifier StrongestModifier(std::uint8_t state) {
  if (state & (kLeftAltPressed | kRightAltPressed)) return Modifier::kAlt;
  if (state & (kLeftCtrlPressed | kRightCtrlPressed)) return Modifier::kCtrl;
  if (state & kShiftPressed) return Modifier::kShift;
  return Modifier::kNone;
}

bool InRange(std::uint8_t scan, std::uint8_t first, std::uint8_t last) {
  return scan >= first && scan <= last;
}

bool IsFunctionKey(std::uint8_t scan) {
  return InRange(scan, kScanF1, kScanF10);
}

bool IsF11OrF12(std::uint8_t scan) {
  return scan == kScanF11 || scan == kScanF12;
}

// The keypad less its '-', '5' and '+', which have no Alt code of their own.
bool IsCursorBlock(std::uint8_t scan) {
  return InRange(scan, kScanHome, kScanDelete) && scan != kScanKeypadMinus &&
         scan != kScanKeypadCentre && scan != kScanKeypadPlus;
}

// The code `scan` gets in the run of codes that starts with `first` for the key `base`.
std::uint8_t InRun(std::uint8_t scan, std::uint8_t base, std::uint8_t first) {
  return static_cast<std::uint8_t>(scan - base + first);
}

std::uint8_t WithAlt(std::uint8_t scan) {
  if (InRange(scan, kScan1, kScanEquals)) return InRun(scan, kScan1, kExtendedAlt1);
  if (scan == kScanEnter) return kExtendedAltEnter;
  if (scan == kScanSlash) return kExtendedAltSlash;
  if (IsFunctionKey(scan)) return InRun(scan, kScanF1, kExtendedAltF1);
  if (IsCursorBlock(scan)) return InRun(scan, kScanHome, kExtendedAltHome);
  if (IsF11OrF12(scan)) return InRun(scan, kScanF11, kExtendedAltF11);
  return scan;
}

std::uint8_t WithCtrl(std::uint8_t scan) {
  if (scan == kScanTab) return kExtendedCtrlTab;
  if (scan == kScanSlash) return kExtendedCtrlSlash;
  if (scan == kScanKeypadStar) return kExtendedCtrlKeypadStar;
  if (IsFunctionKey(scan)) return InRun(scan, kScanF1, kExtendedCtrlF1);
  if (InRange(scan, kScanHome, kScanDelete)) return CtrlKeypadCodes[scan - kScanHome];
  if (IsF11OrF12(scan)) return InRun(scan, kScanF11, kExtendedCtrlF11);
  return scan;
}

std::uint8_t WithShift(std::uint8_t scan) {
  if (IsFunctionKey(scan)) return InRun(scan, kScanF1, kExtendedShiftF1);
  if (IsF11OrF12(scan)) return InRun(scan, kScanF11, kExtendedShiftF11);
  return scan;
}

std::uint8_t Unmodified(std::uint8_t scan) {
  if (IsF11OrF12(scan)) return InRun(scan, kScanF11, kExtendedF11);
  return scan;
}

}  // namespace

std::uint8_t TranslateExtendedKey(std::uint8_t scan, std::uint8_t state) {
  switch (StrongestModifier(state)) {
    case Modifier::kAlt:
      return WithAlt(scan);
    case Modifier::kCtrl:
      return WithCtrl(scan);
    case Modifier::kShift:
      return WithShift(scan);
    case Modifier::kNone:
      break;
  }
  return Unmodified(scan);
}

}  // namespace comterm
