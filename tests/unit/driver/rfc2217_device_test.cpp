// The rfc2217:// device over a scripted stream, timed by the fake driver's virtual clock:
// the server's answers are waited for 2 s at the most.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "driver/net/rfc2217_device.h"
#include "driver/net/telnet_codec.h"
#include "fakes/fake_comm.h"

namespace comterm {
namespace {

using testing::FakeComm;

constexpr DriverErrorCodes kCodes{EINVAL, EINVAL, ECANCELED, EINPROGRESS, EBUSY, ETIMEDOUT};

/// A stream whose far end answers from a script: each answer is readable once the
/// stream has carried as many bytes as its trigger says. Its wait handle is one the
/// fake driver never signals, so every wait sleeps out its time on the virtual clock.
class ScriptedStream final : public Transport {
 public:
  /// `bytes` become readable once `after_sent` bytes were sent.
  void Answer(std::size_t after_sent, std::string bytes) {
    answers_.push_back({after_sent, bytes});
  }
  /// The far end closes the stream once `after_sent` bytes were sent.
  void CloseAfter(std::size_t after_sent) { close_after_ = after_sent; }
  std::string sent;
  /// The bytes the far end takes at most, from now on (npos: any number).
  std::size_t room = std::string::npos;

  std::int64_t Receive(char* buffer, std::size_t size, std::uint32_t* error) override {
    if (!answers_.empty() && answers_.front().after_sent <= sent.size()) {
      const std::string bytes = answers_.front().bytes.substr(0, size);
      answers_.erase(answers_.begin());
      bytes.copy(buffer, bytes.size());
      return static_cast<std::int64_t>(bytes.size());
    }
    if (sent.size() >= close_after_) {
      *error = ECONNRESET;
      return -1;
    }
    return 0;
  }
  std::int64_t Send(std::string_view bytes, std::uint32_t* error) override {
    if (sent.size() >= close_after_) {
      *error = EPIPE;
      return -1;
    }
    const std::size_t taken = std::min(room, bytes.size());
    sent += bytes.substr(0, taken);
    if (room != std::string::npos) room -= taken;
    return static_cast<std::int64_t>(taken);
  }
  CommHandle WaitHandle() const override { return 0x999; }
  bool IsLost(std::uint32_t code) const override { return code == ECONNRESET || code == EPIPE; }

 private:
  struct ScriptedAnswer {
    std::size_t after_sent;
    std::string bytes;
  };
  std::vector<ScriptedAnswer> answers_;
  std::size_t close_after_ = std::string::npos;
};

class Rfc2217DeviceTest : public ::testing::Test {
 protected:
  Rfc2217DeviceTest() {
    auto stream = std::make_unique<ScriptedStream>();
    stream_ = stream.get();
    device_ =
        std::make_unique<Rfc2217Device>(std::move(stream), DeviceContext{fake_, kCodes, watch_});
  }

  FakeComm fake_;
  OpenWatch watch_;
  ScriptedStream* stream_ = nullptr;
  std::unique_ptr<Rfc2217Device> device_;
};

const std::string kAgreed = telnet::Negotiation(telnet::kDo, telnet::kOptionComPort);

TEST_F(Rfc2217DeviceTest, ASilentServerFailsTheOpeningAfterTwoSeconds) {
  EXPECT_EQ(device_->Negotiate(), static_cast<std::uint32_t>(ETIMEDOUT));
  EXPECT_EQ(fake_.Now(), Rfc2217Device::kAnswerTimeoutMs);
}

TEST_F(Rfc2217DeviceTest, SettingsWaitTwoSecondsForTheServersAnswers) {
  stream_->Answer(0, kAgreed);
  ASSERT_EQ(device_->Negotiate(), 0u);
  EXPECT_EQ(fake_.Now(), 0u);
  Dcb dcb;
  dcb.BaudRate = 9600;
  dcb.ByteSize = 8;
  EXPECT_EQ(device_->ApplyDcb(dcb), static_cast<std::uint32_t>(ETIMEDOUT));
  EXPECT_EQ(fake_.Now(), Rfc2217Device::kAnswerTimeoutMs);
}

TEST_F(Rfc2217DeviceTest, AStreamThatEndsFailsTheSettingAtOnceWithItsCode) {
  stream_->Answer(0, kAgreed);
  ASSERT_EQ(device_->Negotiate(), 0u);
  stream_->CloseAfter(stream_->sent.size() + 1);
  Dcb dcb;
  dcb.BaudRate = 9600;
  dcb.ByteSize = 8;
  EXPECT_EQ(device_->ApplyDcb(dcb), static_cast<std::uint32_t>(ECONNRESET));
  EXPECT_EQ(device_->Lost(), static_cast<std::uint32_t>(ECONNRESET));
  EXPECT_EQ(fake_.Now(), 0u);
  EXPECT_EQ(device_->SetBreak(true), static_cast<std::uint32_t>(ECONNRESET));
}

TEST_F(Rfc2217DeviceTest, AWatchThatGivesUpEndsTheOpeningAtItsSignal) {
  int asked = 0;
  watch_ = OpenWatch{FakeComm::kInput, [&] { return ++asked == 2; }};
  fake_.SetInputReadyAt(300);
  EXPECT_EQ(device_->Negotiate(), kCodes.aborted);
  EXPECT_EQ(asked, 2);
  EXPECT_GE(fake_.Now(), 300u);
  EXPECT_LE(fake_.Now(), 360u);
}

// Bytes the far end does not take wait in order; a purge drops only those that have not
// started to go out, so an escaped 0xFF is never cut in two.
TEST_F(Rfc2217DeviceTest, UnsentBytesWaitAndAPurgeKeepsAPieceThatStartedWhole) {
  stream_->room = 2;
  ASSERT_EQ(device_->Write("a\xFF"
                           "b"),
            0u);
  EXPECT_EQ(stream_->sent, "a\xFF");
  EXPECT_EQ(device_->Unsent(), 2u);
  ASSERT_EQ(device_->Write("cd"), 0u);
  EXPECT_EQ(device_->Unsent(), 4u);
  device_->PurgeTransmit();
  EXPECT_EQ(device_->Unsent(), 2u);
  stream_->room = std::string::npos;
  device_->Pump();
  EXPECT_EQ(stream_->sent,
            "a\xFF\xFF"
            "b");
  EXPECT_EQ(device_->Unsent(), 0u);
}

}  // namespace
}  // namespace comterm
