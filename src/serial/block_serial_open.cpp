// Opening, configuring, modem line and queue control, and closing the port.

#include "runtime/format.h"
#include "runtime/int_convert.h"
#include "serial/block_serial.h"
#include "serial/port_timeouts.h"

namespace comterm {

namespace {

// Only ASCII a to z are raised; other bytes pass through unchanged, so prefix tests ignore case
// without any locale.
std::string UpperCaseAscii(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Any letter not listed, 'N' included, gives 0 (no parity), and Configure then leaves the
// parity-check flag unset.
std::uint8_t ParityValue(char letter) {
  switch (letter) {
    case 'O':
    case 'o':
      return 1;
    case 'E':
    case 'e':
      return 2;
    case 'M':
    case 'm':
      return 3;
    case 'S':
    case 's':
      return 4;
    default:
      return 0;
  }
}

}  // namespace

// The index is zero-based and is -1 when none is found. For example, "com3" gives 2, "COM" alone
// or "COMx" gives StrToIntDef's 0 minus 1, which is -1, and "/dev/ttyS0" gives 0. The digits are
// cut from the original name, whose prefix has the same length as the upper-cased one.
void TBlockSerial::ParsePortNumber(const std::string& name) {
  PortIndex = -1;
  const std::string upper = UpperCaseAscii(name);
  if (upper.starts_with("COM")) PortIndex = StrToIntDef(name.substr(3), 0) - 1;
  if (upper.starts_with("/DEV/TTYS")) PortIndex = StrToIntDef(name.substr(9), -2);
}

void TBlockSerial::OpenPort(const std::string& name) {
  if (PortOpen) {
    SetErrorAndRaise(errInstanceInUse);
    return;
  }
  // Bytes left over from an earlier session would otherwise be returned by the first read.
  LineBuffer.clear();
  DeviceLostCode = 0;
  DeviceName = name;
  ParsePortNumber(name);
  comm_.SetLastError(0);
  // The index is turned back into a device path, for example "COM12" becomes index 11 and then
  // "\\.\COM12". Names with neither prefix are opened as given.
  if (PortIndex != -1) DeviceName = "\\\\.\\COM" + DecimalText(std::int64_t{PortIndex} + 1);
  // Share mode 0 gives exclusive access. The overlapped flag means every later read, write and
  // event wait must supply and complete an overlapped record.
  Handle = comm_.CreateFileA(DeviceName, kGenericRead | kGenericWrite, 0, kOpenExisting,
                             kFileAttributeNormal | kFileFlagOverlapped);
  CheckResult(Handle == kInvalidHandle ? -1 : 0);
  RaiseIfError();
  // This is reached only when RaiseIfError did not throw. Returning here keeps the steps below
  // from running on an invalid handle.
  if (LastErrorCode != 0) return;
  comm_.SetCommMask(Handle, 0);
  // XonLim and XoffLim are derived from this same queue size in Configure and SetReceiveQueueSize.
  comm_.SetupComm(Handle, static_cast<std::uint32_t>(ReceiveQueueSize), 0);
  comm_.SetCommTimeouts(Handle, kPortTimeouts);
  // This is read once per open and used later by the transmitter-empty check; on the NT family it
  // is 0.
  PortAddress = QueryPortAddress();
  SetError(0);
  // On failure the handle is closed and PortIndex is reset, so the object can be opened again;
  // PortOpen stays false.
  if (!LinesReady()) {
    SetError(errNoAnswer);
    comm_.CloseHandle(Handle);
    Handle = kInvalidHandle;
    PortIndex = -1;
  } else {
    PortOpen = true;
    // This reapplies the stored RTS and DTR states before the purge discards anything queued.
    SetRtsLine(RtsState);
    SetDtrLine(DtrState);
    PurgeQueues();
  }
  RaiseIfError();
  ReportStatus(THookSerialReason::ReasonConnect, DeviceName);
}

void TBlockSerial::Configure(std::int32_t baud, std::int32_t data_bits, char parity,
                             std::int32_t stop_bits, bool soft_flow, bool hard_flow) {
  // The record is rebuilt from zero, so settings fetched from the driver earlier are dropped.
  Dcb = {};
  Dcb.DCBlength = sizeof(::comterm::Dcb);
  Dcb.BaudRate = static_cast<std::uint32_t>(baud);
  Dcb.ByteSize = static_cast<std::uint8_t>(data_bits);
  Dcb.Parity = ParityValue(parity);
  Dcb.StopBits = static_cast<std::uint8_t>(stop_bits);
  Dcb.XonChar = 0x11;
  Dcb.XoffChar = 0x13;
  // The limits are a quarter of the receive queue, for example 4096 gives 1024.
  Dcb.XonLim = static_cast<std::uint16_t>(ReceiveQueueSize / 4);
  Dcb.XoffLim = Dcb.XonLim;
  std::uint32_t flags = kDcbBinary;
  if (soft_flow) flags |= kDcbOutX | kDcbInX;
  // A line held low stays low: a driver that applies the record sets the line from it.
  if (hard_flow) {
    flags |= kDcbOutxCtsFlow | kDcbRtsControlHandshake;
  } else if (RtsState) {
    flags |= kDcbRtsControlEnable;
  }
  if (DtrState) flags |= kDcbDtrControlEnable;
  if (Dcb.Parity != 0) flags |= kDcbParity;
  Dcb.Flags = flags;
  ApplyDcb();
}

void TBlockSerial::ApplyDcb() {
  SetError(0);
  // SetError(0) just before means only this call's failure is left to raise; the same holds in
  // FetchDcb.
  if (!comm_.SetCommState(Handle, Dcb)) CheckResult(-1);
  RaiseIfError();
}

void TBlockSerial::FetchDcb() {
  SetError(0);
  if (!comm_.GetCommState(Handle, &Dcb)) CheckResult(-1);
  RaiseIfError();
}

void TBlockSerial::SetReceiveQueueSize(std::int32_t size) {
  comm_.SetupComm(Handle, static_cast<std::uint32_t>(size), 0);
  // The current record is fetched first so that only the two limits change. ReceiveQueueSize is
  // stored last, after ApplyDcb has succeeded or its error was not raised.
  FetchDcb();
  Dcb.XonLim = static_cast<std::uint16_t>(size / 4);
  Dcb.XoffLim = Dcb.XonLim;
  ApplyDcb();
  ReceiveQueueSize = size;
}

void TBlockSerial::SetRtsLine(bool on) {
  comm_.EscapeCommFunction(Handle, on ? kSetRts : kClrRts);
}

void TBlockSerial::SetDtrLine(bool on) {
  comm_.EscapeCommFunction(Handle, on ? kSetDtr : kClrDtr);
}

// On failure the status is 0, so every line query below reads inactive. The cached ModemStatus is
// updated either way.
std::uint32_t TBlockSerial::ReadModemStatus() {
  std::uint32_t status = 0;
  SetError(0);
  if (!comm_.GetCommModemStatus(Handle, &status)) {
    status = 0;
    CheckResult(-1);
  }
  RaiseIfError();
  ModemStatus = status;
  return status;
}

// Each of these line queries asks the driver afresh and does not use ModemStatus.
bool TBlockSerial::DsrActive() {
  return (ReadModemStatus() & kMsDsrOn) != 0;
}

bool TBlockSerial::CtsActive() {
  return (ReadModemStatus() & kMsCtsOn) != 0;
}

bool TBlockSerial::CarrierActive() {
  return (ReadModemStatus() & kMsRlsdOn) != 0;
}

bool TBlockSerial::RingActive() {
  return (ReadModemStatus() & kMsRingOn) != 0;
}

std::uint16_t TBlockSerial::QueryPortAddress() {
  if (IsNtFamily()) return 0;
  std::uint16_t address = 0;
  comm_.EscapeCommFunction(Handle, kGetBaseAddress, &address);
  return address;
}

void TBlockSerial::PurgeQueues() {
  SetError(0);
  // Both directions are aborted and cleared. LineBuffer is emptied too, so no previously read byte
  // survives.
  if (!comm_.PurgeComm(Handle, kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear)) {
    CheckResult(-1);
  }
  LineBuffer.clear();
  RaiseIfError();
}

void TBlockSerial::DrainOutput() {
  SetError(0);
  if (!comm_.FlushFileBuffers(Handle)) CheckResult(-1);
  RaiseIfError();
}

// The break lasts `duration` ms while this thread sleeps. Only a failure to clear the break is
// recorded, and it is not raised here.
void TBlockSerial::SendBreak(std::int32_t duration) {
  comm_.SetCommBreak(Handle);
  comm_.Sleep(static_cast<std::uint32_t>(duration));
  SetError(0);
  if (!comm_.ClearCommBreak(Handle)) CheckResult(-1);
}

void TBlockSerial::ClosePort() {
  if (Handle != kInvalidHandle) {
    // Sends what was written before the purge below could discard it; the driver
    // bounds this wait, and its outcome does not stop the close.
    comm_.FlushFileBuffers(Handle);
    // Lines are dropped after the purge, just before the handle closes.
    PurgeQueues();
    SetRtsLine(false);
    SetDtrLine(false);
    comm_.CloseHandle(Handle);
  }
  // State is reset even when no handle was open, so a repeated close only reports again.
  PortOpen = false;
  Handle = kInvalidHandle;
  PortIndex = -1;
  // Errors left by the purge are discarded; a close never reports failure through the error code.
  SetError(0);
  ReportStatus(THookSerialReason::ReasonClose, DeviceName);
}

// Unlike ClosePort, this neither flushes, purges nor lowers RTS and DTR, and it leaves the error
// code untouched. That is why LineBuffer is cleared here directly.
void TBlockSerial::AbandonPort() {
  if (Handle != kInvalidHandle) comm_.CloseHandle(Handle);
  PortOpen = false;
  Handle = kInvalidHandle;
  PortIndex = -1;
  LineBuffer.clear();
  ReportStatus(THookSerialReason::ReasonClose, DeviceName);
}

}  // namespace comterm
