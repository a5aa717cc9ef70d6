// A telnet server that floods: commands that carry no data must not hold a pump or a
// wait (and with it the keyboard), and a subnegotiation without an end must not grow
// memory.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/device_router.h"
#include "driver/net/rfc2217_device.h"
#include "driver/net/telnet_codec.h"
#include "fakes/fake_comm.h"

namespace comterm {
namespace {

using testing::FakeComm;

constexpr DriverErrorCodes kCodes{EINVAL, EINVAL, ECANCELED, EINPROGRESS, EBUSY, ETIMEDOUT};
const OpenWatch kNoWatch;
constexpr std::size_t kFloodSize = 8 << 20;

/// A far end that sends `pattern` over and over, `total` bytes in all, as fast as they
/// are taken, and reads nothing of what is sent to it.
class FloodStream final : public Transport {
 public:
  static constexpr CommHandle kHandle = 0x777;
  FloodStream(std::string pattern, std::size_t total)
      : pattern_(std::move(pattern)), left_(total) {}
  std::size_t served = 0;
  bool Flooding() const { return left_ > 0; }

  std::int64_t Receive(char* buffer, std::size_t size, std::uint32_t*) override {
    const std::size_t n = std::min(size, left_);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = pattern_[(served + i) % pattern_.size()];
    served += n;
    left_ -= n;
    return static_cast<std::int64_t>(n);
  }
  std::int64_t Send(std::string_view bytes, std::uint32_t*) override {
    return static_cast<std::int64_t>(bytes.size());
  }
  CommHandle WaitHandle() const override { return kHandle; }
  bool IsLost(std::uint32_t) const override { return false; }

 private:
  std::string pattern_;
  std::size_t left_;
};

/// The fake driver, with the flood's handle readable for as long as it floods; waits
/// answer the lowest signalled handle, as the platform drivers do.
class FloodedComm final : public FakeComm {
 public:
  const FloodStream* flood = nullptr;

  std::uint32_t WaitForMultipleObjects(std::uint32_t count, const CommHandle* handles,
                                       std::uint32_t milliseconds) override {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (handles[i] == FloodStream::kHandle && flood->Flooding()) return kWaitObject0 + i;
    }
    return FakeComm::WaitForMultipleObjects(count, handles, milliseconds);
  }
};

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int v : values) bytes += static_cast<char>(v);
  return bytes;
}

const std::pair<const char*, std::string> kFloods[] = {
    {"DO 99", Bytes({255, 253, 99})},
    {"WILL/WONT 99", Bytes({255, 251, 99, 255, 252, 99})},
    {"NOP", Bytes({255, 241})},
};

TEST(HostileStreamTest, APumpReturnsAfterBoundedWorkUnderACommandFlood) {
  for (const auto& [name, pattern] : kFloods) {
    SCOPED_TRACE(name);
    FakeComm platform;
    auto stream = std::make_unique<FloodStream>(pattern, kFloodSize);
    const FloodStream& flood = *stream;
    Rfc2217Device device(std::move(stream), DeviceContext{platform, kCodes, kNoWatch});
    device.Pump();
    EXPECT_EQ(device.Available(), 0u);
    EXPECT_LE(flood.served, std::size_t{128} << 10);
  }
}

// The scheme the router test opens: an RFC 2217 device over the flood, already agreed.
FloodStream* next_flood = nullptr;

OpenedDevice OpenFlooded(const std::string&, const DeviceContext& context) {
  std::unique_ptr<Transport> stream(std::exchange(next_flood, nullptr));
  OpenedDevice opened;
  opened.device = std::make_unique<Rfc2217Device>(std::move(stream), context);
  return opened;
}

constexpr Scheme kFloodScheme[] = {{"flood://", OpenFlooded, nullptr}};

TEST(HostileStreamTest, AWaitOnTheFloodedPortAndTheKeyboardSeesTheKey) {
  for (const auto& [name, pattern] : kFloods) {
    SCOPED_TRACE(name);
    auto platform = std::make_unique<FloodedComm>();
    FloodedComm& fake = *platform;
    auto* flood = new FloodStream(pattern, kFloodSize);
    fake.flood = flood;
    next_flood = flood;
    DeviceRouter router(std::move(platform), kCodes, kFloodScheme);
    const CommHandle port =
        router.CreateFileA("flood://", kGenericRead | kGenericWrite, 0, kOpenExisting, 0);
    char buffer[16];
    Overlapped record;
    std::uint32_t count = 0;
    ASSERT_FALSE(router.ReadFile(port, buffer, sizeof buffer, &count, &record));
    fake.SetInputReadyAt(0);
    const CommHandle handles[] = {port, FakeComm::kInput};
    EXPECT_EQ(router.WaitForMultipleObjects(2, handles, 30000), kWaitObject0 + 1);
    EXPECT_LT(fake.Now(), 1000u);
    EXPECT_LE(flood->served, std::size_t{256} << 10);
  }
}

// 1 MiB of a subnegotiation that never ends: the heap stays where it was, the
// subnegotiation is counted as dropped and the data after its end arrives.
TEST(HostileStreamTest, ASubnegotiationWithoutAnEndKeepsMemoryBounded) {
  FakeComm platform;
  auto stream = std::make_unique<FloodStream>(Bytes({255, 250, 44}) + std::string(1 << 20, 'x'),
                                              (1 << 20) + 3);
  const FloodStream& flood = *stream;
  Rfc2217Device device(std::move(stream), DeviceContext{platform, kCodes, kNoWatch});
  const std::size_t heap_before = mallinfo2().uordblks;
  while (flood.Flooding()) device.Pump();
  const std::size_t heap_after = mallinfo2().uordblks;
  EXPECT_LT(heap_after, heap_before + (64 << 10));
  EXPECT_EQ(device.Available(), 0u);
}

TEST(HostileStreamTest, AnOverlongSubnegotiationIsCountedAndTheStreamGoesOn) {
  rfc2217::Session session;
  std::string data;
  session.Receive(Bytes({255, 250, 44}) + std::string(1 << 20, 'x'), &data);
  session.Receive(Bytes({255, 240}) + "after", &data);
  EXPECT_EQ(session.DroppedSubnegotiations(), 1u);
  EXPECT_EQ(data, "after");
}

}  // namespace
}  // namespace comterm
