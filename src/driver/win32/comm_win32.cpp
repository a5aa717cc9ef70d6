// Each driver call passed to Windows. Windows writes the result of an overlapped
// transfer into its OVERLAPPED record when the transfer ends, possibly after the call
// that started it returned; so the real records live here, one per handle and kind
// of transfer, until the handle is closed.
#include "driver/win32/comm_win32.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "driver/win32/comm_records_win32.h"

namespace comterm {
namespace {

HANDLE ToHandle(CommHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

enum class TransferKind { kRead, kWrite, kCommWait };

// How long a transfer that an abort or a close left running is waited for before its
// record is given up. The wait polls the record itself: the caller's event may already be
// closed, and its handle value reused by the next CreateEvent.
constexpr DWORD kSettleLimitMs = 2000;

/// The real record of one kind of transfer on one handle.
struct TransferSlot {
  OVERLAPPED record{};
  DWORD events = 0;                     ///< where Windows stores a comm wait's events
  std::uint32_t* events_out = nullptr;  ///< the caller's copy of `events`
  /// Windows may still write into the record: the call that started the transfer left
  /// it pending and its result has not been taken yet.
  bool running = false;
  DWORD error = 0;  ///< a settled transfer's outcome: 0 for success, else its error
  DWORD done = 0;   ///< a settled transfer's byte count
};

class Win32Comm final : public CommApi {
 public:
  CommHandle CreateFileA(const std::string& path, std::uint32_t access, std::uint32_t share_mode,
                         std::uint32_t creation, std::uint32_t flags) override {
    return reinterpret_cast<CommHandle>(
        ::CreateFileA(path.c_str(), access, share_mode, nullptr, creation, flags, nullptr));
  }

  bool CloseHandle(CommHandle handle) override {
    EndTransfers(handle);
    reads_at_once_.erase(handle);
    return ::CloseHandle(ToHandle(handle)) != 0;
  }

  std::uint32_t GetLastError() override { return ::GetLastError(); }
  void SetLastError(std::uint32_t code) override { ::SetLastError(code); }

  bool SetCommMask(CommHandle handle, std::uint32_t mask) override {
    return ::SetCommMask(ToHandle(handle), mask) != 0;
  }

  bool SetupComm(CommHandle handle, std::uint32_t in_queue, std::uint32_t out_queue) override {
    return ::SetupComm(ToHandle(handle), in_queue, out_queue) != 0;
  }

  bool SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) override {
    COMMTIMEOUTS real = ToWindowsTimeouts(timeouts);
    if (::SetCommTimeouts(ToHandle(handle), &real) == 0) return false;
    reads_at_once_[handle] = ReadsReturnAtOnce(timeouts);
    return true;
  }

  bool EscapeCommFunction(CommHandle handle, std::uint32_t function,
                          std::uint16_t* base_address) override {
    // The older family answers kGetBaseAddress with the address as the result.
    const BOOL result = ::EscapeCommFunction(ToHandle(handle), function);
    if (function == kGetBaseAddress && base_address != nullptr) {
      *base_address = static_cast<std::uint16_t>(result);
    }
    return result != 0;
  }

  bool GetCommModemStatus(CommHandle handle, std::uint32_t* status) override {
    DWORD real = 0;
    const BOOL ok = ::GetCommModemStatus(ToHandle(handle), &real);
    *status = real;
    return ok != 0;
  }

  bool GetCommState(CommHandle handle, Dcb* dcb) override {
    DCB real{};
    real.DCBlength = sizeof(DCB);
    if (::GetCommState(ToHandle(handle), &real) == 0) return false;
    *dcb = FromWindowsDcb(real);
    return true;
  }

  bool SetCommState(CommHandle handle, const Dcb& dcb) override {
    DCB real = ToWindowsDcb(dcb);
    return ::SetCommState(ToHandle(handle), &real) != 0;
  }

  bool PurgeComm(CommHandle handle, std::uint32_t flags) override {
    return ::PurgeComm(ToHandle(handle), flags) != 0;
  }

  bool FlushFileBuffers(CommHandle handle) override {
    return ::FlushFileBuffers(ToHandle(handle)) != 0;
  }

  bool SetCommBreak(CommHandle handle) override { return ::SetCommBreak(ToHandle(handle)) != 0; }

  bool ClearCommBreak(CommHandle handle) override {
    return ::ClearCommBreak(ToHandle(handle)) != 0;
  }

  bool ClearCommError(CommHandle handle, std::uint32_t* errors, ComStat* stat) override {
    DWORD real_errors = 0;
    COMSTAT real_stat{};
    if (::ClearCommError(ToHandle(handle), &real_errors, &real_stat) == 0) return false;
    if (errors != nullptr) *errors = real_errors;
    if (stat != nullptr) *stat = FromWindowsComStat(real_stat);
    return true;
  }

  bool ReadFile(CommHandle handle, void* buffer, std::uint32_t length, std::uint32_t* count,
                Overlapped* overlapped) override {
    TransferSlot* slot = nullptr;
    if (!Start(handle, TransferKind::kRead, overlapped, &slot)) return false;
    DWORD done = 0;
    const BOOL ok = ::ReadFile(ToHandle(handle), buffer, length, &done, Record(slot));
    if (count != nullptr) *count = done;
    const bool started = Started(slot, ok, done);
    if (slot == nullptr || !slot->running || !reads_at_once_[handle]) return started;
    return EndReadAtOnce(handle, slot, count);
  }

  bool WriteFile(CommHandle handle, const void* buffer, std::uint32_t length, std::uint32_t* count,
                 Overlapped* overlapped) override {
    TransferSlot* slot = nullptr;
    if (!Start(handle, TransferKind::kWrite, overlapped, &slot)) return false;
    DWORD done = 0;
    const BOOL ok = ::WriteFile(ToHandle(handle), buffer, length, &done, Record(slot));
    if (count != nullptr) *count = done;
    return Started(slot, ok, done);
  }

  bool GetOverlappedResult(CommHandle handle, Overlapped* overlapped, std::uint32_t* count,
                           bool wait) override {
    const auto kind = kinds_.find(overlapped);
    const auto found = kind == kinds_.end() ? slots_.end() : slots_.find({handle, kind->second});
    if (found == slots_.end()) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    TransferSlot& slot = *found->second;
    if (slot.running) TakeResult(handle, &slot, wait);
    if (slot.running) {
      ::SetLastError(ERROR_IO_INCOMPLETE);
      return false;
    }
    if (count != nullptr) *count = slot.done;
    if (slot.events_out != nullptr) *slot.events_out = slot.events;
    overlapped->Internal = slot.record.Internal;
    overlapped->InternalHigh = slot.record.InternalHigh;
    ::SetLastError(slot.error);
    return slot.error == 0;
  }

  bool WaitCommEvent(CommHandle handle, std::uint32_t* mask, Overlapped* overlapped) override {
    *mask = 0;
    TransferSlot* slot = nullptr;
    if (!Start(handle, TransferKind::kCommWait, overlapped, &slot)) return false;
    DWORD events = 0;
    DWORD* events_in = slot != nullptr ? &slot->events : &events;
    const BOOL ok = ::WaitCommEvent(ToHandle(handle), events_in, Record(slot));
    *mask = *events_in;
    if (slot != nullptr) slot->events_out = mask;
    return Started(slot, ok, 0);
  }

  CommHandle CreateEventA(bool manual_reset, bool initial_state) override {
    return reinterpret_cast<CommHandle>(
        ::CreateEventA(nullptr, manual_reset, initial_state, nullptr));
  }

  std::uint32_t WaitForSingleObject(CommHandle handle, std::uint32_t milliseconds) override {
    return ::WaitForSingleObject(ToHandle(handle), milliseconds);
  }

  std::uint32_t WaitForMultipleObjects(std::uint32_t count, const CommHandle* handles,
                                       std::uint32_t milliseconds) override {
    std::vector<HANDLE> real(count);
    for (std::uint32_t i = 0; i < count; ++i) real[i] = ToHandle(handles[i]);
    return ::WaitForMultipleObjects(count, real.data(), FALSE, milliseconds);
  }

  std::string FormatMessageA(std::uint32_t code) override {
    char text[255] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    return text;
  }

  // The codes a port gives once its device was removed (a USB adapter unplugged, a
  // Bluetooth or virtual port torn down), or when the removed name is opened again.
  // ERROR_NOT_READY is what a port whose device hung up gives under wine.
  bool IsDeviceLost(std::uint32_t code) override {
    switch (code) {
      case ERROR_ACCESS_DENIED:
      case ERROR_BAD_COMMAND:
      case ERROR_DEVICE_NOT_CONNECTED:
      case ERROR_GEN_FAILURE:
      case ERROR_OPERATION_ABORTED:
      case ERROR_FILE_NOT_FOUND:
      case ERROR_NOT_READY:
        return true;
      default:
        return false;
    }
  }

  bool IsNtFamily() override {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    return ::GetVersionExA(&version) == 0 || version.dwPlatformId == VER_PLATFORM_WIN32_NT;
  }

  // User mode on the NT family cannot reach I/O ports.
  std::uint8_t ReadPortByte(std::uint16_t) override { return 0; }

  bool QueryPerformanceFrequency(std::int64_t* frequency) override {
    LARGE_INTEGER real{};
    const BOOL ok = ::QueryPerformanceFrequency(&real);
    *frequency = real.QuadPart;
    return ok != 0;
  }

  bool QueryPerformanceCounter(std::int64_t* counter) override {
    LARGE_INTEGER real{};
    const BOOL ok = ::QueryPerformanceCounter(&real);
    *counter = real.QuadPart;
    return ok != 0;
  }

  std::uint32_t GetTickCount() override { return ::GetTickCount(); }
  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

 private:
  // Takes the record for a new transfer into `*slot` (null for a call without one). A
  // transfer of the same kind that an abort left running still owns the old record: it
  // is waited for, and when it does not end the record is set aside for good and the new
  // call fails with ERROR_BUSY, so the caller sees the port's trouble as an error.
  bool Start(CommHandle handle, TransferKind kind, Overlapped* overlapped, TransferSlot** slot) {
    *slot = nullptr;
    if (overlapped == nullptr) return true;
    std::unique_ptr<TransferSlot>& owned = slots_[{handle, kind}];
    const bool settled = owned == nullptr || Settle(handle, owned.get());
    if (!settled) abandoned_.push_back(std::move(owned));
    owned = std::make_unique<TransferSlot>();
    owned->record.Offset = overlapped->Offset;
    owned->record.OffsetHigh = overlapped->OffsetHigh;
    owned->record.hEvent = ToHandle(overlapped->hEvent);
    kinds_[overlapped] = kind;
    *slot = owned.get();
    if (settled) return true;
    owned->error = ERROR_BUSY;
    ::SetLastError(ERROR_BUSY);
    return false;
  }

  static OVERLAPPED* Record(TransferSlot* slot) {
    return slot != nullptr ? &slot->record : nullptr;
  }

  // Notes how the call that started a transfer ended. Only a call left pending lets
  // Windows write into the record later; any other outcome is the transfer's result,
  // whatever the record's status field says (an immediate failure may leave it pending).
  static bool Started(TransferSlot* slot, BOOL ok, DWORD done) {
    const DWORD error = ok != 0 ? 0 : ::GetLastError();
    if (slot != nullptr) {
      slot->running = error == ERROR_IO_PENDING;
      slot->error = error;
      slot->done = done;
    }
    ::SetLastError(error);
    return ok != 0;
  }

  // A read told to return at once that was left pending all the same (wine's serial
  // driver does so while nothing is queued, and on a device that hung up) is cancelled:
  // what it took by then is its result. When it took nothing, a look at the settings
  // (which, unlike the status, clears no line errors) tells a device that went, as a
  // failed read would.
  static bool EndReadAtOnce(CommHandle handle, TransferSlot* slot, std::uint32_t* count) {
    ::CancelIo(ToHandle(handle));
    TakeResult(handle, slot, true);
    if (slot->error == ERROR_OPERATION_ABORTED) {
      DCB settings{};
      settings.DCBlength = sizeof settings;
      slot->error = ::GetCommState(ToHandle(handle), &settings) != 0 ? 0 : ::GetLastError();
    }
    if (count != nullptr) *count = slot->done;
    ::SetLastError(slot->error);
    return slot->error == 0;
  }

  // Asks Windows for a running transfer's result; settles the record once it is there.
  static void TakeResult(CommHandle handle, TransferSlot* slot, bool wait) {
    DWORD done = 0;
    const BOOL ok = ::GetOverlappedResult(ToHandle(handle), &slot->record, &done, wait);
    const DWORD error = ok != 0 ? 0 : ::GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return;
    slot->running = false;
    slot->error = error;
    slot->done = done;
  }

  // Waits, for a bounded time, until Windows let go of a running transfer's record; true
  // once it has.
  static bool Settle(CommHandle handle, TransferSlot* slot) {
    const DWORD start = ::GetTickCount();
    while (slot->running && !HasOverlappedIoCompleted(&slot->record)) {
      if (::GetTickCount() - start >= kSettleLimitMs) return false;
      ::Sleep(1);
    }
    if (slot->running) TakeResult(handle, slot, false);
    return true;
  }

  // Cancels what still runs on the handle and waits until Windows let go of the records;
  // a record it keeps is set aside for good.
  void EndTransfers(CommHandle handle) {
    bool cancelled = false;
    for (auto it = slots_.begin(); it != slots_.end();) {
      if (it->first.first != handle) {
        ++it;
        continue;
      }
      if (!cancelled) ::CancelIo(ToHandle(handle));
      cancelled = true;
      if (!Settle(handle, it->second.get())) abandoned_.push_back(std::move(it->second));
      it = slots_.erase(it);
    }
  }

  std::map<std::pair<CommHandle, TransferKind>, std::unique_ptr<TransferSlot>> slots_;
  std::map<const Overlapped*, TransferKind> kinds_;
  /// Handles whose time-outs make a read return at once with what is queued.
  std::map<CommHandle, bool> reads_at_once_;
  /// Records of transfers that never ended: Windows may still write into them, so they
  /// are kept until the driver goes.
  std::vector<std::unique_ptr<TransferSlot>> abandoned_;
};

}  // namespace

std::unique_ptr<CommApi> CreateWin32Comm() {
  return std::make_unique<Win32Comm>();
}

}  // namespace comterm
