// Opening and closing devices, their settings, modem lines and queues.
#include "driver/device_router.h"

#include <utility>

namespace comterm {
namespace {

// The only PurgeComm bits a routed port takes; any other bit, or none, fails with bad_argument.
constexpr std::uint32_t kAllPurgeFlags =
    kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear;

// The settings a device has before any are applied.
Dcb DefaultDcb() {
  // What GetCommState reports before a SetCommState succeeds: 9600 baud, 8 data bits, Parity 0
  // (none), StopBits 0 (one), with DTR and RTS raised.
  Dcb dcb;
  dcb.DCBlength = sizeof(Dcb);
  dcb.BaudRate = 9600;
  dcb.Flags = kDcbBinary | kDcbDtrControlEnable | kDcbRtsControlEnable;
  dcb.ByteSize = 8;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

// For example, ByteSize 7, Parity 2, StopBits 0 passes. ByteSize 9, Parity 5 or a baud rate of 0
// fails with bad_argument before the device sees the settings.
bool Acceptable(const Dcb& dcb) {
  return dcb.BaudRate != 0 && dcb.ByteSize >= 5 && dcb.ByteSize <= 8 && dcb.Parity <= 4 &&
         dcb.StopBits <= 2;
}

}  // namespace

DeviceRouter::DeviceRouter(std::unique_ptr<CommApi> platform, DriverErrorCodes codes,
                           std::span<const Scheme> schemes)
    : platform_(std::move(platform)), codes_(codes), schemes_(schemes) {}

DeviceRouter::~DeviceRouter() = default;

CommHandle DeviceRouter::CreateFileA(const std::string& path, std::uint32_t access,
                                     std::uint32_t share_mode, std::uint32_t creation,
                                     std::uint32_t flags) {
  // Clears the previous open's failure, so FormatMessageA only gives the text of this open's
  // failure.
  open_failure_.reset();
  const Scheme* scheme = FindScheme(path, schemes_);
  if (scheme == nullptr) return platform_->CreateFileA(path, access, share_mode, creation, flags);
  OpenedDevice opened = scheme->open(path, DeviceContext{*platform_, codes_, watch_});
  // The scheme names a platform device (as "usb:VID:PID" does), which is opened with the caller's
  // own arguments.
  if (!opened.platform_name.empty()) {
    return platform_->CreateFileA(opened.platform_name, access, share_mode, creation, flags);
  }
  if (!opened.device) {
    // The text is kept only when the device gave one; otherwise FormatMessageA falls back to the
    // platform's text for the code.
    if (!opened.message.empty()) open_failure_ = OpenFailure{opened.error, opened.message};
    Fail(opened.error);
    return kInvalidHandle;
  }
  // Routed handles come from the router's own counter. Every other call tells them from platform
  // handles only by looking them up in ports_.
  const CommHandle handle = next_handle_;
  next_handle_ += kHandleStep;
  RoutedPort& port = ports_[handle];
  port.device = std::move(opened.device);
  port.dcb = DefaultDcb();
  return handle;
}

bool DeviceRouter::CloseHandle(CommHandle handle) {
  // Erasing the entry destroys the device; a handle not in ports_ is closed by the platform.
  if (ports_.erase(handle) != 0) return true;
  return platform_->CloseHandle(handle);
}

bool DeviceRouter::SetCommMask(CommHandle handle, std::uint32_t mask) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->SetCommMask(handle, mask);
  port->mask = mask;
  // A new mask ends a pending wait, which then reports no event.
  if (port->comm_wait && !port->comm_wait->ended) {
    port->comm_wait->ended = true;
    *port->comm_wait->mask = 0;
  }
  return true;
}

bool DeviceRouter::SetupComm(CommHandle handle, std::uint32_t in_queue, std::uint32_t out_queue) {
  // On a routed port this always succeeds, and the queue sizes are ignored.
  return Find(handle) != nullptr || platform_->SetupComm(handle, in_queue, out_queue);
}

bool DeviceRouter::SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->SetCommTimeouts(handle, timeouts);
  // Only whether reads return at once is kept; the other time-out values are dropped.
  port->reads_at_once = ReadsReturnAtOnce(timeouts);
  return true;
}

bool DeviceRouter::EscapeCommFunction(CommHandle handle, std::uint32_t function,
                                      std::uint16_t* base_address) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->EscapeCommFunction(handle, function, base_address);
  // A routed port has no base address, so it reports 0. kGetBaseAddress (10) is still outside 3 to
  // 6, so the call then fails with bad_argument.
  if (function == kGetBaseAddress && base_address != nullptr) *base_address = 0;
  if (function < kSetRts || function > kClrDtr) return Fail(codes_.bad_argument);
  return Succeeded(port->device->SetLine(function));
}

bool DeviceRouter::GetCommModemStatus(CommHandle handle, std::uint32_t* status) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->GetCommModemStatus(handle, status);
  return Succeeded(port->device->ModemStatus(status));
}

bool DeviceRouter::GetCommState(CommHandle handle, Dcb* dcb) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->GetCommState(handle, dcb);
  *dcb = port->dcb;
  return true;
}

bool DeviceRouter::SetCommState(CommHandle handle, const Dcb& dcb) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->SetCommState(handle, dcb);
  if (!Acceptable(dcb)) return Fail(codes_.bad_argument);
  // The settings are stored only once the device accepts them, so after a failure GetCommState
  // still reports the old ones.
  if (!Succeeded(port->device->ApplyDcb(dcb))) return false;
  port->dcb = dcb;
  return true;
}

bool DeviceRouter::PurgeComm(CommHandle handle, std::uint32_t flags) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->PurgeComm(handle, flags);
  // Bad flags fail before anything is aborted or dropped.
  if (flags == 0 || (flags & ~kAllPurgeFlags) != 0) return Fail(codes_.bad_argument);
  if ((flags & kPurgeRxAbort) != 0 && port->read && !port->read->ended) {
    port->read->ended = true;
    port->read->error = codes_.aborted;
  }
  // An aborted write reports none of its bytes sent; what of it has not started to go
  // out is dropped, as a line drops an aborted write.
  if ((flags & kPurgeTxAbort) != 0 && port->write && !port->write->ended) {
    port->write->ended = true;
    port->write->error = codes_.aborted;
    port->device->PurgeTransmit();
  }
  if ((flags & kPurgeTxClear) != 0) port->device->PurgeTransmit();
  // Without RxClear the call is done; with it, the result is the device's answer to dropping its
  // received bytes.
  if ((flags & kPurgeRxClear) == 0) return true;
  return Succeeded(port->device->PurgeReceive());
}

bool DeviceRouter::FlushFileBuffers(CommHandle handle) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->FlushFileBuffers(handle);
  // Nothing is waited for: the call succeeds while the device lasts and fails with its lost code
  // once it has ended.
  return Succeeded(port->device->Lost());
}

bool DeviceRouter::SetCommBreak(CommHandle handle) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->SetCommBreak(handle);
  return Succeeded(port->device->SetBreak(true));
}

bool DeviceRouter::ClearCommBreak(CommHandle handle) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->ClearCommBreak(handle);
  return Succeeded(port->device->SetBreak(false));
}

bool DeviceRouter::ClearCommError(CommHandle handle, std::uint32_t* errors, ComStat* stat) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->ClearCommError(handle, errors, stat);
  // The device is pumped first, so the counts include what arrived just now.
  port->device->Pump();
  Deliver(port);
  if (errors != nullptr) *errors = 0;
  const std::uint32_t waiting = port->device->Available();
  // A lost device fails only once no received byte waits, so bytes that arrived before the loss
  // are still read. The error flags are always 0.
  if (waiting == 0 && port->device->Lost() != 0) return Fail(port->device->Lost());
  if (stat != nullptr) *stat = ComStat{0, waiting, port->device->Unsent()};
  return true;
}

std::string DeviceRouter::FormatMessageA(std::uint32_t code) {
  // The kept text answers only the code of the failed open; any other code gets the platform's
  // text.
  if (open_failure_ && open_failure_->code == code) return open_failure_->message;
  return platform_->FormatMessageA(code);
}

bool DeviceRouter::IsDeviceLost(std::uint32_t code) {
  // Any scheme's test can claim a code as a lost device before the platform is asked.
  for (const Scheme& scheme : schemes_) {
    if (scheme.is_lost != nullptr && scheme.is_lost(code)) return true;
  }
  return platform_->IsDeviceLost(code);
}

RoutedPort* DeviceRouter::Find(CommHandle handle) {
  const auto found = ports_.find(handle);
  return found == ports_.end() ? nullptr : &found->second;
}

bool DeviceContext::GivenUp() const {
  // Waits 0 ms, so it never blocks; give_up is asked only when the handle is signalled.
  return watch.handle != kNoWaitHandle && watch.give_up &&
         platform.WaitForSingleObject(watch.handle, 0) == kWaitObject0 && watch.give_up();
}

bool DeviceRouter::Fail(std::uint32_t code) {
  // Sets the code for GetLastError and returns false, so a caller can fail with one return
  // statement.
  platform_->SetLastError(code);
  return false;
}

}  // namespace comterm
