// Arbitrary network bytes through the telnet decoder and the RFC 2217 session: cutting
// the stream anywhere must not change the data or the commands, no subnegotiation kept
// may pass the cap, and the session's replies are well-formed negotiations.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/net/rfc2217_session.h"
#include "driver/net/telnet_codec.h"

namespace comterm {
namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

struct Decoded {
  std::string data;
  std::vector<telnet::Command> commands;
};

Decoded DecodeInPieces(std::string_view wire, std::size_t piece) {
  telnet::Decoder decoder;
  Decoded out;
  for (std::size_t at = 0; at < wire.size(); at += piece) {
    decoder.Feed(wire.substr(at, piece), &out.data, &out.commands);
  }
  return out;
}

}  // namespace
}  // namespace comterm

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace comterm;
  if (size == 0) return 0;
  const std::size_t piece = bytes[0] % 7 + 1;
  const std::string_view wire(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  const Decoded whole = DecodeInPieces(wire, wire.size() + 1);
  const Decoded split = DecodeInPieces(wire, piece);
  Require(whole.data == split.data);
  Require(whole.commands == split.commands);
  Require(whole.data.size() <= wire.size());
  for (const telnet::Command& command : whole.commands) {
    Require(command.payload.size() <= telnet::kMaxSubnegotiation);
  }

  rfc2217::Session session;
  std::string data;
  std::string replies = session.Opening();
  replies += session.Receive(wire, &data);
  Require(data == whole.data);
  // Replies are only WILL/WONT/DO/DONT, three bytes each.
  Require(replies.size() % 3 == 0);
  for (std::size_t at = 0; at < replies.size(); at += 3) {
    const auto verb = static_cast<std::uint8_t>(replies[at + 1]);
    Require(static_cast<std::uint8_t>(replies[at]) == telnet::kIac);
    Require(verb >= telnet::kWill && verb <= telnet::kDont);
  }
  return 0;
}
