#include "driver/net/rfc2217_device.h"

#include <algorithm>
#include <utility>

#include "driver/net/net_connect.h"
#include "driver/net/telnet_codec.h"
#include "runtime/tick_elapsed.h"

namespace comterm {
namespace {

// How often a wait for the server's answers asks the watch and sends what is queued.
constexpr std::uint32_t kWatchStepMs = 20;
// Answers to the server's negotiations are queued only while fewer bytes than this wait
// unsent.
constexpr std::uint32_t kUnreadRepliesLimit = 64 * 1024;

}  // namespace

Rfc2217Device::Rfc2217Device(std::unique_ptr<Transport> transport, const DeviceContext& context)
    : StreamDevice(std::move(transport), context.codes.no_lines),
      context_(context),
      codes_(context.codes) {}

std::uint32_t Rfc2217Device::Negotiate() {
  // The far port takes commands once the server has agreed to the option.
  if (const std::uint32_t error = Send(session_.Opening()); error != 0) return error;
  return AwaitServer(kAnswerTimeoutMs, [&] { return session_.ComPortSettled(); });
}

std::uint32_t Rfc2217Device::ApplyDcb(const Dcb& dcb) {
  using rfc2217::Topic;
  if (session_.ComPortRefused()) return codes_.bad_argument;
  const std::uint8_t flow = (dcb.Flags & kDcbOutxCtsFlow) != 0 ? rfc2217::kFlowHardware
                            : (dcb.Flags & kDcbOutX) != 0      ? rfc2217::kFlowXonXoff
                                                               : rfc2217::kFlowNone;
  static constexpr std::uint8_t kStopSizes[3] = {1, 3, 2};  // one, one and a half, two
  const std::pair<Topic, std::uint32_t> asked[] = {
      {Topic::BaudRate, dcb.BaudRate},
      {Topic::DataSize, dcb.ByteSize},
      {Topic::Parity, dcb.Parity + 1u},
      {Topic::StopSize, kStopSizes[dcb.StopBits]},
      {Topic::Flow, flow},
  };
  for (const auto& [topic, value] : asked) session_.Forget(topic);
  std::string wire = rfc2217::SetBaudRate(dcb.BaudRate);
  wire += rfc2217::Command(rfc2217::kSetDataSize, dcb.ByteSize);
  wire += rfc2217::Command(rfc2217::kSetParity, static_cast<std::uint8_t>(dcb.Parity + 1));
  wire += rfc2217::Command(rfc2217::kSetStopSize, kStopSizes[dcb.StopBits]);
  wire += rfc2217::Command(rfc2217::kSetControl, flow);
  if (const std::uint32_t error = Send(wire); error != 0) return error;
  const auto all_answered = [&] {
    for (const auto& [topic, value] : asked) {
      if (!session_.Answer(topic)) return false;
    }
    return true;
  };
  if (const std::uint32_t error = AwaitServer(kAnswerTimeoutMs, all_answered); error != 0) {
    return error;
  }
  for (const auto& [topic, value] : asked) {
    if (*session_.Answer(topic) != value) return codes_.bad_argument;
  }
  return 0;
}

std::uint32_t Rfc2217Device::ModemStatus(std::uint32_t* bits) {
  Pump();
  *bits = session_.ModemState();
  return 0;
}

std::uint32_t Rfc2217Device::SetLine(std::uint32_t function) {
  switch (function) {
    case kSetRts:
      return SetControl(rfc2217::kRtsOn);
    case kClrRts:
      return SetControl(rfc2217::kRtsOff);
    case kSetDtr:
      return SetControl(rfc2217::kDtrOn);
    default:
      return SetControl(rfc2217::kDtrOff);
  }
}

std::uint32_t Rfc2217Device::SetBreak(bool on) {
  return SetControl(on ? rfc2217::kBreakOn : rfc2217::kBreakOff);
}

std::uint32_t Rfc2217Device::PurgeReceive() {
  StreamDevice::PurgeReceive();
  // Only the server's buffer of bytes from its port is emptied: what was written has
  // left already.
  if (lost_ != 0 || session_.ComPortRefused()) return 0;
  return Send(rfc2217::Command(rfc2217::kPurgeData, rfc2217::kPurgeReceive));
}

void Rfc2217Device::Decode(std::string_view wire) {
  const std::string replies = session_.Receive(wire, &received_);
  // A server that does not read its answers gets no more of them: they stay bounded.
  if (Unsent() < kUnreadRepliesLimit) Send(replies);
}

std::string Rfc2217Device::Encode(std::string_view bytes) {
  return telnet::EscapeData(bytes);
}

// The wait is cut into steps, between which the watch is asked and what the stream has
// room for is sent.
template <typename Done>
std::uint32_t Rfc2217Device::AwaitServer(std::uint32_t timeout_ms, Done done) {
  CommApi& platform = context_.platform;
  const std::uint32_t start = platform.GetTickCount();
  for (;;) {
    Pump();
    if (done()) return 0;
    if (lost_ != 0) return lost_;
    if (context_.GivenUp()) return codes_.aborted;
    const std::uint32_t elapsed = TickElapsed(start, platform.GetTickCount());
    if (elapsed >= timeout_ms) return codes_.no_answer;
    const std::uint32_t step = std::min(timeout_ms - elapsed, kWatchStepMs);
    const CommHandle stream = WaitHandle();
    if (stream == kNoWaitHandle) {
      platform.Sleep(step);
    } else {
      platform.WaitForMultipleObjects(1, &stream, step);
    }
  }
}

std::uint32_t Rfc2217Device::SetControl(std::uint8_t value) {
  if (lost_ != 0) return lost_;
  // Without the option the server has no far port to control.
  if (session_.ComPortRefused()) return 0;
  return Send(rfc2217::Command(rfc2217::kSetControl, value));
}

OpenedDevice OpenRfc2217Device(const std::string& name, const DeviceContext& context) {
  OpenedDevice opened;
  std::unique_ptr<Transport> socket = ConnectTo(name, context, &opened);
  if (!socket) return opened;
  auto device = std::make_unique<Rfc2217Device>(std::move(socket), context);
  opened.error = device->Negotiate();
  if (opened.error == 0) opened.device = std::move(device);
  return opened;
}

}  // namespace comterm
