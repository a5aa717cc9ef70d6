/*
 * Converts between the driver's portable records and the Windows ones. The portable Dcb packs the
 * DCB bit fields into one Flags word at the shifts used here, and ComStat packs COMSTAT's hold
 * flags the same way. Both Dcb functions use the same bit positions. The fields after the flag
 * word are copied by name through one template that serves both directions.
 */
#include "driver/win32/comm_records_win32.h"

namespace comterm {
namespace {

// Takes one field out of Flags. Example: the DTR control field spans bits 4 and 5, since
// FromWindowsDcb packs it at bit 4 and the next field at bit 6. With a mask over those bits, Flags
// 0x20 gives (0x20 & mask) >> 4 = 2.
DWORD Bits(std::uint32_t flags, std::uint32_t mask, int shift) {
  return (flags & mask) >> shift;
}

// The fields after the flag word have the same names in both records.
template <typename From, typename To>
void CopyPlainFields(const From& dcb, To& out) {
  out.wReserved = dcb.wReserved;
  out.XonLim = dcb.XonLim;
  out.XoffLim = dcb.XoffLim;
  out.ByteSize = dcb.ByteSize;
  out.Parity = dcb.Parity;
  out.StopBits = dcb.StopBits;
  out.XonChar = dcb.XonChar;
  out.XoffChar = dcb.XoffChar;
  out.ErrorChar = dcb.ErrorChar;
  out.EofChar = dcb.EofChar;
  out.EvtChar = dcb.EvtChar;
  out.wReserved1 = dcb.wReserved1;
}

}  // namespace

DCB ToWindowsDcb(const Dcb& dcb) {
  DCB out{};
  // DCBlength is always the Windows record's size, whatever the portable record held.
  out.DCBlength = sizeof(DCB);
  out.BaudRate = dcb.BaudRate;
  out.fBinary = Bits(dcb.Flags, kDcbBinary, 0);
  out.fParity = Bits(dcb.Flags, kDcbParity, 1);
  out.fOutxCtsFlow = Bits(dcb.Flags, kDcbOutxCtsFlow, 2);
  out.fOutxDsrFlow = Bits(dcb.Flags, kDcbOutxDsrFlow, 3);
  // The DTR and RTS control fields are two bits wide; the other flags are single bits.
  out.fDtrControl = Bits(dcb.Flags, kDcbDtrControlMask, 4);
  out.fDsrSensitivity = Bits(dcb.Flags, kDcbDsrSensitivity, 6);
  out.fTXContinueOnXoff = Bits(dcb.Flags, kDcbTxContinueOnXoff, 7);
  out.fOutX = Bits(dcb.Flags, kDcbOutX, 8);
  out.fInX = Bits(dcb.Flags, kDcbInX, 9);
  out.fErrorChar = Bits(dcb.Flags, kDcbErrorChar, 10);
  out.fNull = Bits(dcb.Flags, kDcbNull, 11);
  out.fRtsControl = Bits(dcb.Flags, kDcbRtsControlMask, 12);
  out.fAbortOnError = Bits(dcb.Flags, kDcbAbortOnError, 14);
  CopyPlainFields(dcb, out);
  return out;
}

Dcb FromWindowsDcb(const DCB& dcb) {
  Dcb out;
  out.DCBlength = dcb.DCBlength;
  out.BaudRate = dcb.BaudRate;
  // These positions mirror the shifts in ToWindowsDcb. Bit 15 and above are left zero.
  out.Flags = dcb.fBinary | dcb.fParity << 1 | dcb.fOutxCtsFlow << 2 | dcb.fOutxDsrFlow << 3 |
              dcb.fDtrControl << 4 | dcb.fDsrSensitivity << 6 | dcb.fTXContinueOnXoff << 7 |
              dcb.fOutX << 8 | dcb.fInX << 9 | dcb.fErrorChar << 10 | dcb.fNull << 11 |
              dcb.fRtsControl << 12 | dcb.fAbortOnError << 14;
  CopyPlainFields(dcb, out);
  return out;
}

COMMTIMEOUTS ToWindowsTimeouts(const CommTimeouts& timeouts) {
  COMMTIMEOUTS out{};
  out.ReadIntervalTimeout = timeouts.ReadIntervalTimeout;
  out.ReadTotalTimeoutMultiplier = timeouts.ReadTotalTimeoutMultiplier;
  out.ReadTotalTimeoutConstant = timeouts.ReadTotalTimeoutConstant;
  out.WriteTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
  out.WriteTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
  return out;
}

ComStat FromWindowsComStat(const COMSTAT& stat) {
  ComStat out;
  // The seven hold flags take bits 0 to 6, in COMSTAT's field order.
  out.Flags = stat.fCtsHold | stat.fDsrHold << 1 | stat.fRlsdHold << 2 | stat.fXoffHold << 3 |
              stat.fXoffSent << 4 | stat.fEof << 5 | stat.fTxim << 6;
  out.cbInQue = stat.cbInQue;
  out.cbOutQue = stat.cbOutQue;
  return out;
}

}  // namespace comterm
