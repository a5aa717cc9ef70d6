// The device router over a scripted device and the recording fake platform driver: what
// it keeps for itself, what it passes on, and how its waits end on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "driver/device_router.h"
#include "fakes/fake_comm.h"

namespace comterm {
namespace {

using testing::FakeComm;

// The router's own failures are reported with these codes; the tests read them by field name, such
// as bad_name, bad_argument, busy, incomplete and aborted.
constexpr DriverErrorCodes kCodes{22, 23, 125, 115, 16, 110};
constexpr std::uint32_t kGone = 104;

/// A device whose bytes arrive at virtual times. While some are due, its wait handle is
/// the fake's console input handle, signalled from the first arrival on; else a handle
/// the fake never signals.
class ScriptedDevice final : public Device {
 public:
  // The device keeps no clock: Pump reads the fake's virtual time, and Arrive points the fake's
  // input-ready time at the earliest arrival, so a router wait moves the virtual clock to that
  // arrival.
  explicit ScriptedDevice(FakeComm& clock) : clock_(clock) {}

  /// Bytes that arrive at `at_ms`; empty bytes with `lost` end the device then.
  void Arrive(std::uint64_t at_ms, std::string bytes, std::uint32_t lost = 0) {
    // Pump removes arrivals only from the front while they are due, so arrivals must be added in
    // time order.
    arrivals_.push_back({at_ms, std::move(bytes), lost});
    // For example, Arrive(50, "ab") makes a wait on this device end at virtual 50 ms.
    clock_.SetInputReadyAt(arrivals_.front().at);
  }
  // The bytes the far end has taken, in order; tests compare it after waits.
  std::string written;

  /// From `at_ms` on, the far end takes `room` bytes more at most (npos: any number).
  void TakeAt(std::uint64_t at_ms, std::size_t room) { rooms_.push_back({at_ms, room}); }

  // Every room setting that has come due is applied, the last one winning; then min(room, unsent)
  // bytes move to written. For example, at 5 ms with "abcd" unsent and room 2, written gets "ab",
  // "cd" stays and room drops to 0.
  void Pump() override {
    while (!rooms_.empty() && rooms_.front().first <= clock_.Now()) {
      room_ = rooms_.front().second;
      rooms_.erase(rooms_.begin());
    }
    const std::size_t sent = std::min(room_, unsent_.size());
    written += unsent_.substr(0, sent);
    unsent_.erase(0, sent);
    // npos stands for no limit; subtracting from it would turn it into a finite room.
    if (room_ != std::string::npos) room_ -= sent;
    while (!arrivals_.empty() && arrivals_.front().at <= clock_.Now()) {
      received_ += arrivals_.front().bytes;
      // lost_ is only ever set here, never cleared, so a lost device stays lost.
      if (arrivals_.front().lost != 0) lost_ = arrivals_.front().lost;
      arrivals_.erase(arrivals_.begin());
    }
  }
  std::uint32_t Available() const override { return static_cast<std::uint32_t>(received_.size()); }
  // Copies up to size bytes from the front of what arrived and drops them; returns 0 when nothing
  // arrived.
  std::uint32_t Take(char* buffer, std::uint32_t size) override {
    const std::size_t n = std::min<std::size_t>(size, received_.size());
    received_.copy(buffer, n);
    received_.erase(0, n);
    return static_cast<std::uint32_t>(n);
  }
  // Queues the bytes and pumps at once, so whatever the far end has room for is written now; it
  // always returns 0 and the rest waits for later pumps.
  std::uint32_t Write(std::string_view bytes) override {
    unsent_ += bytes;
    Pump();
    return 0;
  }
  // This is the output queue length; in the write test ClearCommError's cbOutQue follows it: 4,
  // then 2, then 0.
  std::uint32_t Unsent() const override { return static_cast<std::uint32_t>(unsent_.size()); }
  void PurgeTransmit() override { unsent_.clear(); }
  CommHandle WaitHandle() const override {
    // With no arrivals left, the wait handle is one the fake never signals, so a wait including it
    // ends only by timeout or through another handle.
    return arrivals_.empty() ? kQuietHandle : FakeComm::kInput;
  }
  static constexpr CommHandle kQuietHandle = 0x999;
  std::uint32_t Lost() const override { return lost_; }
  bool EndsReadEarly() const override { return true; }
  std::uint32_t ApplyDcb(const Dcb&) override { return 0; }
  std::uint32_t ModemStatus(std::uint32_t* bits) override {
    *bits = kMsCtsOn;
    return 0;
  }
  std::uint32_t SetLine(std::uint32_t) override { return 0; }
  std::uint32_t SetBreak(bool) override { return 0; }
  // Only bytes already received are dropped; arrivals still to come stay scheduled.
  std::uint32_t PurgeReceive() override {
    received_.clear();
    return 0;
  }

 private:
  struct Arrival {
    std::uint64_t at;
    std::string bytes;
    // Nonzero ends the device when this arrival is pumped.
    std::uint32_t lost;
  };
  FakeComm& clock_;
  std::vector<Arrival> arrivals_;
  std::string received_;
  std::uint32_t lost_ = 0;
  // Pending pairs of virtual time and room, applied by Pump in list order once due.
  std::vector<std::pair<std::uint64_t, std::size_t>> rooms_;
  std::size_t room_ = std::string::npos;  ///< bytes the far end takes now
  std::string unsent_;
};

// The device the next "test://" open gets, set by the fixture.
ScriptedDevice* next_device = nullptr;

OpenedDevice OpenScripted(const std::string& name, const DeviceContext& context) {
  if (name != "test://" || next_device == nullptr) return {nullptr, context.codes.bad_name, {}, {}};
  // std::exchange clears next_device, so each prepared device is handed out once, and the
  // unique_ptr passes its ownership to the router.
  ScriptedDevice* device = std::exchange(next_device, nullptr);
  return {std::unique_ptr<Device>(device), 0, {}, {}};
}

// "alias://NAME" stands for the platform device /dev/NAME; "alias://" for none.
OpenedDevice OpenAlias(const std::string& name, const DeviceContext&) {
  const std::string rest = name.substr(8);
  // The failure carries its own message text, which FormatMessageA returns for code 2 until the
  // next open.
  if (rest.empty()) return {nullptr, 2, "no device behind the alias", {}};
  // No device and code 0 with a path: the router opens that path on the platform driver instead.
  return {nullptr, 0, {}, "/dev/" + rest};
}

bool LostWhenGone(std::uint32_t code) {
  return code == kGone;
}

constexpr Scheme kTestSchemes[] = {{"test://", OpenScripted, LostWhenGone},
                                   {"alias://", OpenAlias, nullptr}};

class DeviceRouterTest : public ::testing::Test {
 protected:
  DeviceRouterTest() {
    auto platform = std::make_unique<FakeComm>();
    // The router owns the fake; fake_ is kept to script it and read its recorded calls while
    // router_ lives.
    fake_ = platform.get();
    router_ = std::make_unique<DeviceRouter>(std::move(platform), kCodes, kTestSchemes);
  }

  // Opens a scripted device, which the router then owns.
  ScriptedDevice* Open(CommHandle* handle) {
    // The router becomes the owner through OpenScripted; the test keeps the pointer only to script
    // the device and must not delete it.
    auto* device = new ScriptedDevice(*fake_);
    next_device = device;
    *handle = router_->CreateFileA("test://", kGenericRead | kGenericWrite, 0, kOpenExisting,
                                   kFileFlagOverlapped);
    return device;
  }

  FakeComm* fake_ = nullptr;
  std::unique_ptr<DeviceRouter> router_;
};

TEST_F(DeviceRouterTest, HandsOutDeviceHandlesAndPassesEveryOtherNameOn) {
  CommHandle first = kInvalidHandle;
  CommHandle second = kInvalidHandle;
  Open(&first);
  Open(&second);
  EXPECT_EQ(first, DeviceRouter::kFirstHandle);
  // Device handles start at kFirstHandle and go up by kHandleStep.
  EXPECT_EQ(second, DeviceRouter::kFirstHandle + DeviceRouter::kHandleStep);

  fake_->AddDevice("/dev/ttyUSB0");
  EXPECT_EQ(router_->CreateFileA("/dev/ttyUSB0", 0, 0, kOpenExisting, 0), FakeComm::kPort);
  EXPECT_EQ(router_->CreateFileA("loop://", 0, 0, kOpenExisting, 0), kInvalidHandle);
  EXPECT_EQ(router_->GetLastError(), FakeComm::kFileNotFound);
  EXPECT_EQ(router_->CreateFileA("test://other", 0, 0, kOpenExisting, 0), kInvalidHandle);
  EXPECT_EQ(router_->GetLastError(), kCodes.bad_name);
  // The device calls never reach the platform driver; the platform handle's do.
  Dcb dcb;
  // Calls on a device handle are answered by the router and device and never show in the fake's
  // log below.
  ASSERT_TRUE(router_->GetCommState(first, &dcb));
  dcb.BaudRate = 115200;
  EXPECT_TRUE(router_->SetCommState(first, dcb));
  EXPECT_TRUE(router_->CloseHandle(second));
  EXPECT_TRUE(router_->CloseHandle(FakeComm::kPort));
  // After the close, the number is no device handle of the router, so the second close goes to the
  // platform: the log ends with CloseHandle of that number.
  EXPECT_FALSE(router_->CloseHandle(second));
  EXPECT_EQ(fake_->CallsWithout({"GetLastError", "SetLastError"}),
            (std::vector<std::string>{"CreateFileA(/dev/ttyUSB0,0x0,0,3,0x0)",
                                      "CreateFileA(loop://,0x0,0,3,0x0)", "CloseHandle(port)",
                                      "CloseHandle(" + std::to_string(second) + ")"}));
  EXPECT_TRUE(router_->IsDeviceLost(kGone));
  // Besides the scheme's own code, the fake's device-gone code also counts as lost; busy counts as
  // neither.
  EXPECT_TRUE(router_->IsDeviceLost(FakeComm::kDeviceGone));
  EXPECT_FALSE(router_->IsDeviceLost(kCodes.busy));
}

TEST_F(DeviceRouterTest, ANameThatStandsForAPlatformDeviceOpensItThere) {
  fake_->AddDevice("/dev/ttyUSB1");
  EXPECT_EQ(router_->CreateFileA("alias://", 0, 0, kOpenExisting, 0), kInvalidHandle);
  EXPECT_EQ(router_->GetLastError(), 2u);
  EXPECT_EQ(router_->FormatMessageA(2), "no device behind the alias");
  EXPECT_EQ(router_->CreateFileA("alias://ttyUSB1", kGenericRead, 0, kOpenExisting, 0),
            FakeComm::kPort);
  // A failure's own text lasts until the next open, not for every later code 2.
  EXPECT_NE(router_->FormatMessageA(2), "no device behind the alias");
  // Only the successful alias open reaches the platform, with the /dev path and the caller's
  // access flags.
  EXPECT_EQ(fake_->CallsWithout({"GetLastError", "SetLastError", "FormatMessageA"}),
            (std::vector<std::string>{"CreateFileA(/dev/ttyUSB1,0x80000000,0,3,0x0)"}));
}

TEST_F(DeviceRouterTest, SettingsAreCheckedAndKept) {
  CommHandle port = kInvalidHandle;
  Open(&port);
  Dcb dcb;
  ASSERT_TRUE(router_->GetCommState(port, &dcb));
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.ByteSize, 8);
  // The first two break the baud rate (0) and the byte size (9); the other two set later fields to
  // 5 and 3, and each is refused with bad_argument.
  for (const auto& bad : {Dcb{28, 0, 0, 0, 0, 0, 8}, Dcb{28, 9600, 0, 0, 0, 0, 9},
                          Dcb{28, 9600, 0, 0, 0, 0, 8, 5}, Dcb{28, 9600, 0, 0, 0, 0, 8, 0, 3}}) {
    EXPECT_FALSE(router_->SetCommState(port, bad));
    EXPECT_EQ(router_->GetLastError(), kCodes.bad_argument);
  }
  dcb.BaudRate = 57600;
  ASSERT_TRUE(router_->SetCommState(port, dcb));
  Dcb back;
  ASSERT_TRUE(router_->GetCommState(port, &back));
  EXPECT_EQ(back.BaudRate, 57600u);
  EXPECT_FALSE(router_->EscapeCommFunction(port, 7, nullptr));
  EXPECT_FALSE(router_->PurgeComm(port, 0x10));
}

TEST_F(DeviceRouterTest, PendingReadEndsWhenBytesArriveOrIsAbortedByPurge) {
  CommHandle port = kInvalidHandle;
  ScriptedDevice* device = Open(&port);
  device->Arrive(50, "ab");
  char buffer[8] = {};
  Overlapped record;
  std::uint32_t count = 99;
  // Nothing has arrived, so the read is left pending; a second read while it is pending fails with
  // busy, and a GetOverlappedResult without waiting fails with incomplete.
  ASSERT_FALSE(router_->ReadFile(port, buffer, 8, &count, &record));
  EXPECT_EQ(router_->GetLastError(), kErrorIoPending);
  EXPECT_FALSE(router_->ReadFile(port, buffer, 8, &count, &record));
  EXPECT_EQ(router_->GetLastError(), kCodes.busy);
  EXPECT_FALSE(router_->GetOverlappedResult(port, &record, &count, false));
  EXPECT_EQ(router_->GetLastError(), kCodes.incomplete);
  // Waiting on the port itself moves the virtual clock to the arrival at 50 ms, which fills the
  // pending read.
  EXPECT_EQ(router_->WaitForSingleObject(port, 1000), kWaitObject0);
  EXPECT_EQ(fake_->Now(), 50u);
  ASSERT_TRUE(router_->GetOverlappedResult(port, &record, &count, false));
  EXPECT_EQ(std::string(buffer, count), "ab");

  ASSERT_FALSE(router_->ReadFile(port, buffer, 8, &count, &record));
  // The new read is pending with nothing left to read; an RX abort ends it as aborted with a count
  // of 0.
  ASSERT_TRUE(router_->PurgeComm(port, kPurgeRxAbort | kPurgeRxClear));
  EXPECT_FALSE(router_->GetOverlappedResult(port, &record, &count, false));
  EXPECT_EQ(router_->GetLastError(), kCodes.aborted);
  EXPECT_EQ(count, 0u);
}

TEST_F(DeviceRouterTest, WriteTheDeviceCannotSendStaysPendingUntilItsQueueDrainsOrIsAborted) {
  CommHandle port = kInvalidHandle;
  ScriptedDevice* device = Open(&port);
  // The far end has no room at 0 ms, room for 2 bytes at 5 ms and no limit from 80 ms.
  device->TakeAt(0, 0);
  device->TakeAt(5, 2);
  device->TakeAt(80, std::string::npos);
  Overlapped record;
  std::uint32_t count = 99;
  ASSERT_FALSE(router_->WriteFile(port, "abcd", 4, &count, &record));
  EXPECT_EQ(router_->GetLastError(), kErrorIoPending);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(router_->WriteFile(port, "e", 1, &count, &record));
  EXPECT_EQ(router_->GetLastError(), kCodes.busy);
  ComStat stat;
  ASSERT_TRUE(router_->ClearCommError(port, nullptr, &stat));
  EXPECT_EQ(stat.cbOutQue, 4u);
  // The wait looks at the queue in steps: the far end's room is no event of its own.
  EXPECT_EQ(router_->WaitForSingleObject(port, 50), kWaitTimeout);
  // During the 50 ms wait a pump after 5 ms sent two bytes; the other two wait for 80 ms.
  EXPECT_EQ(device->written, "ab");
  ASSERT_TRUE(router_->ClearCommError(port, nullptr, &stat));
  EXPECT_EQ(stat.cbOutQue, 2u);
  // The wait ends at 80 ms, when the queue drains and the write completes with all 4 bytes.
  EXPECT_EQ(router_->WaitForSingleObject(port, 1000), kWaitObject0);
  EXPECT_EQ(fake_->Now(), 80u);
  ASSERT_TRUE(router_->GetOverlappedResult(port, &record, &count, false));
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(device->written, "abcd");

  // A no-room setting due now keeps "ef" queued, so the purge can abort it; TX clear empties the
  // queue, and nothing more is written.
  device->TakeAt(80, 0);
  ASSERT_FALSE(router_->WriteFile(port, "ef", 2, &count, &record));
  ASSERT_TRUE(router_->PurgeComm(port, kPurgeTxAbort | kPurgeTxClear));
  EXPECT_FALSE(router_->GetOverlappedResult(port, &record, &count, false));
  EXPECT_EQ(router_->GetLastError(), kCodes.aborted);
  EXPECT_EQ(count, 0u);
  ASSERT_TRUE(router_->ClearCommError(port, nullptr, &stat));
  EXPECT_EQ(stat.cbOutQue, 0u);
  EXPECT_EQ(device->written, "abcd");
}

TEST_F(DeviceRouterTest, CommWaitEndsOnArrivalOnANewMaskOrWhenTheDeviceIsLost) {
  CommHandle port = kInvalidHandle;
  ScriptedDevice* device = Open(&port);
  // A manual-reset event, not signalled, for the overlapped record.
  const CommHandle event = router_->CreateEventA(true, false);
  Overlapped record;
  record.hEvent = event;
  std::uint32_t events = 99;
  EXPECT_FALSE(router_->WaitCommEvent(port, &events, &record));
  EXPECT_EQ(router_->GetLastError(), kCodes.bad_argument);  // no mask armed
  ASSERT_TRUE(router_->SetCommMask(port, kEvRxChar));

  device->Arrive(120, "x");
  ASSERT_FALSE(router_->WaitCommEvent(port, &events, &record));
  EXPECT_EQ(router_->GetLastError(), kErrorIoPending);
  // The wait on the record's event ends at the arrival time, 120 ms, and reports kEvRxChar; the
  // byte stays in the input queue until purged.
  EXPECT_EQ(router_->WaitForSingleObject(event, 1000), kWaitObject0);
  EXPECT_EQ(fake_->Now(), 120u);
  std::uint32_t count = 0;
  ASSERT_TRUE(router_->GetOverlappedResult(port, &record, &count, false));
  EXPECT_EQ(events, kEvRxChar);
  ComStat stat;
  ASSERT_TRUE(router_->ClearCommError(port, nullptr, &stat));
  EXPECT_EQ(stat.cbInQue, 1u);
  ASSERT_TRUE(router_->PurgeComm(port, kPurgeRxClear));

  ASSERT_FALSE(router_->WaitCommEvent(port, &events, &record));
  // Setting the mask again, even to the same mask, ends the pending wait at once with no events.
  ASSERT_TRUE(router_->SetCommMask(port, kEvRxChar));
  ASSERT_TRUE(router_->GetOverlappedResult(port, &record, &count, false));
  EXPECT_EQ(events, 0u);

  // An empty arrival with kGone ends the device at 300 ms; the pending wait completes with kGone,
  // later calls on the handle fail with it, and nothing is ever written.
  device->Arrive(300, "", kGone);
  ASSERT_FALSE(router_->WaitCommEvent(port, &events, &record));
  EXPECT_EQ(router_->WaitForSingleObject(event, 1000), kWaitObject0);
  EXPECT_FALSE(router_->GetOverlappedResult(port, &record, &count, false));
  EXPECT_EQ(router_->GetLastError(), kGone);
  EXPECT_FALSE(router_->ClearCommError(port, nullptr, &stat));
  EXPECT_EQ(router_->GetLastError(), kGone);
  EXPECT_FALSE(router_->WriteFile(port, "a", 1, &count, &record));
  EXPECT_FALSE(router_->FlushFileBuffers(port));
  EXPECT_EQ(device->written, "");
}

TEST_F(DeviceRouterTest, WaitOnSeveralHandlesMapsThePlatformsAnswerBack) {
  CommHandle port = kInvalidHandle;
  Open(&port);
  char buffer[4];
  Overlapped record;
  std::uint32_t count = 0;
  ASSERT_FALSE(router_->ReadFile(port, buffer, 4, &count, &record));
  // The loopback device's bytes never arrive on their own: only the other handles can
  // end a wait that includes it.
  CommHandle loop = kInvalidHandle;
  {
    DeviceRouter loops(std::make_unique<FakeComm>(), kCodes);
    loop = loops.CreateFileA("loop://", 0, 0, kOpenExisting, 0);
    ASSERT_FALSE(loops.ReadFile(loop, buffer, 4, &count, &record));
    const CommHandle both[] = {loop, FakeComm::kInput};
    // With nothing else ready, both waits run out their full timeouts, with or without the fake's
    // input handle.
    EXPECT_EQ(loops.WaitForMultipleObjects(2, both, 500), kWaitTimeout);
    EXPECT_EQ(loops.WaitForMultipleObjects(1, both, 300), kWaitTimeout);
  }
  fake_->SetInputReadyAt(70);
  const CommHandle event = router_->CreateEventA(true, false);
  const CommHandle handles[] = {event, port, FakeComm::kInput};
  // Of the event, the port and the input, only the input becomes ready, at 70 ms, so the answer is
  // index 2.
  EXPECT_EQ(router_->WaitForMultipleObjects(3, handles, 500), kWaitObject0 + 2);
  EXPECT_EQ(fake_->Now(), 70u);
  // The router makes one platform wait for all three: the event, the device's wait handle
  // (kQuietHandle, 0x999 or 2457, since no arrivals are scheduled) and the input; the platform's
  // index is mapped back to the caller's.
  EXPECT_EQ(fake_->CallsNamed("WaitForMultipleObjects"),
            (std::vector<std::string>{"WaitForMultipleObjects(event+2457+input,500)"}));
}

}  // namespace
}  // namespace comterm
