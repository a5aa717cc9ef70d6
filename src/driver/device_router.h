// The driver interface implemented once for every device of the scheme table, in front
// of the platform serial driver, which gets every other name, event and time call.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/comm_api.h"
#include "driver/device.h"
#include "driver/scheme_table.h"

namespace comterm {

/// A ReadFile on a device that could not finish at once.
struct DeviceRead {
  Overlapped* record = nullptr;  ///< the caller's record, which names the read
  char* data = nullptr;          ///< the caller's buffer
  std::uint32_t length = 0;      ///< bytes asked for
  std::uint32_t done = 0;        ///< bytes delivered so far
  std::uint32_t error = 0;       ///< set when aborted or the device was lost
  bool ended = false;            ///< complete, aborted or failed
};

/// A WriteFile whose bytes the device could not all send at once: it ends once its output
/// queue is empty.
struct DeviceWrite {
  Overlapped* record = nullptr;  ///< the caller's record, which names the write
  std::uint32_t length = 0;      ///< bytes written
  std::uint32_t error = 0;       ///< set when aborted or the device was lost
  bool ended = false;            ///< sent, aborted or failed
};

/// A WaitCommEvent on a device that did not complete at once.
struct DeviceCommWait {
  Overlapped* record = nullptr;   ///< the caller's record
  std::uint32_t* mask = nullptr;  ///< where the events that ended the wait are stored
  std::uint32_t error = 0;        ///< set when the device was lost
  bool ended = false;             ///< an armed event came true, the mask changed, or lost
};

/// What the router keeps for one open device.
struct RoutedPort {
  std::unique_ptr<Device> device;
  std::uint32_t mask = 0;  ///< armed comm events
  Dcb dcb;                 ///< the settings last applied
  std::optional<DeviceRead> read;
  std::optional<DeviceWrite> write;
  std::optional<DeviceCommWait> comm_wait;
  bool reads_at_once = false;  ///< the time-outs make a read return with what is queued
};

/// CommApi that opens the names of a scheme table as devices. A write the device cannot
/// send at once stays pending, its rest counted as the output queue, until the device's
/// queue has gone out; received bytes wait in the device until read, and a wait for them
/// sleeps in the platform driver's wait on the device's handle.
class DeviceRouter final : public CommApi {
 public:
  /// Device handles: odd numbers from here on. They lie between the POSIX descriptors
  /// and the POSIX event handles (from 2^30), and are never Windows handles (multiples
  /// of four).
  static constexpr CommHandle kFirstHandle = 0x20000001;
  /// The step between two device handles.
  static constexpr CommHandle kHandleStep = 2;

  /// Builds the router in front of `platform`, opening the names of `schemes` and
  /// reporting errors as `codes`.
  DeviceRouter(std::unique_ptr<CommApi> platform, DriverErrorCodes codes,
               std::span<const Scheme> schemes = SchemeTable());
  ~DeviceRouter() override;

  CommHandle CreateFileA(const std::string& path, std::uint32_t access, std::uint32_t share_mode,
                         std::uint32_t creation, std::uint32_t flags) override;
  bool CloseHandle(CommHandle handle) override;
  std::uint32_t GetLastError() override { return platform_->GetLastError(); }
  void SetLastError(std::uint32_t code) override { platform_->SetLastError(code); }

  bool SetCommMask(CommHandle handle, std::uint32_t mask) override;
  bool SetupComm(CommHandle handle, std::uint32_t in_queue, std::uint32_t out_queue) override;
  bool SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) override;
  bool EscapeCommFunction(CommHandle handle, std::uint32_t function,
                          std::uint16_t* base_address) override;
  bool GetCommModemStatus(CommHandle handle, std::uint32_t* status) override;
  bool GetCommState(CommHandle handle, Dcb* dcb) override;
  bool SetCommState(CommHandle handle, const Dcb& dcb) override;
  bool PurgeComm(CommHandle handle, std::uint32_t flags) override;
  bool FlushFileBuffers(CommHandle handle) override;
  bool SetCommBreak(CommHandle handle) override;
  bool ClearCommBreak(CommHandle handle) override;
  bool ClearCommError(CommHandle handle, std::uint32_t* errors, ComStat* stat) override;

  bool ReadFile(CommHandle handle, void* buffer, std::uint32_t length, std::uint32_t* count,
                Overlapped* overlapped) override;
  bool WriteFile(CommHandle handle, const void* buffer, std::uint32_t length, std::uint32_t* count,
                 Overlapped* overlapped) override;
  bool GetOverlappedResult(CommHandle handle, Overlapped* overlapped, std::uint32_t* count,
                           bool wait) override;
  bool WaitCommEvent(CommHandle handle, std::uint32_t* mask, Overlapped* overlapped) override;
  CommHandle CreateEventA(bool manual_reset, bool initial_state) override {
    return platform_->CreateEventA(manual_reset, initial_state);
  }
  std::uint32_t WaitForSingleObject(CommHandle handle, std::uint32_t milliseconds) override {
    return WaitForMultipleObjects(1, &handle, milliseconds);
  }
  std::uint32_t WaitForMultipleObjects(std::uint32_t count, const CommHandle* handles,
                                       std::uint32_t milliseconds) override;

  std::string FormatMessageA(std::uint32_t code) override;
  bool IsDeviceLost(std::uint32_t code) override;
  bool IsNtFamily() override { return platform_->IsNtFamily(); }
  std::uint8_t ReadPortByte(std::uint16_t address) override {
    return platform_->ReadPortByte(address);
  }
  bool QueryPerformanceFrequency(std::int64_t* frequency) override {
    return platform_->QueryPerformanceFrequency(frequency);
  }
  bool QueryPerformanceCounter(std::int64_t* counter) override {
    return platform_->QueryPerformanceCounter(counter);
  }
  std::uint32_t GetTickCount() override { return platform_->GetTickCount(); }
  void Sleep(std::uint32_t milliseconds) override { platform_->Sleep(milliseconds); }
  void SetOpenWatch(OpenWatch watch) override { watch_ = std::move(watch); }

 private:
  /// A failed open whose code has a text of its own, kept for FormatMessageA.
  struct OpenFailure {
    std::uint32_t code = 0;
    std::string message;
  };

  /// The device port of `handle`, or null when it is none.
  RoutedPort* Find(CommHandle handle);
  /// The device port whose handle or pending operation's event `handle` is, or null.
  RoutedPort* Watched(CommHandle handle);
  /// The first of the platform handles among `real` (not the one at `skip`) that is
  /// signalled now, as an index into the caller's handles; nothing when none is.
  std::optional<std::uint32_t> OtherReady(const std::vector<RoutedPort*>& watched,
                                          const std::vector<CommHandle>& real,
                                          const std::vector<std::uint32_t>& places,
                                          std::size_t skip);
  /// Sends what the watched devices hold unsent; the first of `handles` that this
  /// signals, as an index, or nothing.
  std::optional<std::uint32_t> SendUnsent(const std::vector<RoutedPort*>& watched,
                                          const CommHandle* handles);
  /// True when `handle`, a handle Watched found for `port`, is signalled.
  static bool Signalled(const RoutedPort& port, CommHandle handle);
  /// Records `code` with the platform driver and returns false.
  bool Fail(std::uint32_t code);
  /// True for the code 0 of a device call that succeeded, else Fail(code).
  bool Succeeded(std::uint32_t code) { return code == 0 || Fail(code); }
  /// Hands waiting bytes to a pending read and ends a pending wait they satisfy; a lost
  /// device ends both.
  static void Deliver(RoutedPort* port);

  std::unique_ptr<CommApi> platform_;
  DriverErrorCodes codes_;
  std::span<const Scheme> schemes_;
  std::map<CommHandle, RoutedPort> ports_;
  CommHandle next_handle_ = kFirstHandle;
  std::optional<OpenFailure> open_failure_;
  OpenWatch watch_;
};

}  // namespace comterm
