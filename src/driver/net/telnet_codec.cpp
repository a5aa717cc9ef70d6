/*
 * Turns data and commands into telnet wire bytes, and splits received wire bytes back into data
 * and commands. Outgoing data has each IAC byte doubled, and negotiations and subnegotiations are
 * built as sequences that start with IAC. The Decoder reads one byte at a time as a state machine.
 * Its state, pending command and oversize flag last between Feed calls, so a command split across
 * reads is finished on a later call. Subnegotiation payloads are capped: one that grows too long
 * is dropped when it ends, and counted.
 */
#include "driver/net/telnet_codec.h"

namespace comterm::telnet {
namespace {

bool IsNegotiationVerb(std::uint8_t b) {
  return b == kWill || b == kWont || b == kDo || b == kDont;
}

}  // namespace

std::string EscapeData(std::string_view data) {
  std::string wire;
  wire.reserve(data.size());
  for (const char c : data) {
    wire += c;
    // The byte is doubled after it is appended, so one 0xFF goes out as 0xFF 0xFF and the decoder
    // reads it back as a single data byte.
    if (static_cast<std::uint8_t>(c) == kIac) wire += c;
  }
  return wire;
}

std::string Negotiation(std::uint8_t verb, std::uint8_t option) {
  return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

std::string Subnegotiation(std::uint8_t option, std::string_view payload) {
  std::string wire{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(option)};
  wire += EscapeData(payload);
  wire += static_cast<char>(kIac);
  wire += static_cast<char>(kSe);
  return wire;
}

void Decoder::Feed(std::string_view wire, std::string* data, std::vector<Command>* commands) {
  for (const char c : wire) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::Data:
        if (b == kIac) {
          state_ = State::Iac;
        } else {
          *data += c;
        }
        break;
      case State::Iac:
        // IAC IAC is an escaped 0xFF that belongs to the data.
        if (b == kIac) {
          *data += c;
          state_ = State::Data;
        } else if (IsNegotiationVerb(b)) {
          pending_ = Command{Command::Kind::Negotiation, b, 0, {}};
          state_ = State::Option;
        } else if (b == kSb) {
          pending_ = Command{Command::Kind::Subnegotiation, b, 0, {}};
          oversized_ = false;
          state_ = State::SbOption;
        } else {
          commands->push_back(Command{Command::Kind::Other, b, 0, {}});
          state_ = State::Data;
        }
        break;
      case State::Option:
        pending_.option = b;
        commands->push_back(pending_);
        state_ = State::Data;
        break;
      case State::SbOption:
        pending_.option = b;
        state_ = State::SbData;
        break;
      case State::SbData:
        if (b == kIac) {
          state_ = State::SbIac;
        } else {
          KeepPayload(c);
        }
        break;
      case State::SbIac:
        if (b == kIac) {
          KeepPayload(c);
          state_ = State::SbData;
          break;
        }
        // IAC SE ends the subnegotiation; any other command after IAC ends it too and is
        // then read as that command, so a lost SE cannot swallow the data that follows.
        EndSubnegotiation(commands);
        state_ = State::Data;
        if (b != kSe) {
          const char iac_then[2] = {static_cast<char>(kIac), c};
          // IAC and the byte are fed again from the Data state, so IAC WILL, for example, starts a
          // negotiation here. The nested call reaches SbIac again only if the call itself goes on
          // to feed more bytes, which it does not.
          Feed(std::string_view(iac_then, 2), data, commands);
        }
        break;
    }
  }
}

void Decoder::KeepPayload(char c) {
  if (oversized_) return;
  if (pending_.payload.size() < kMaxSubnegotiation) {
    pending_.payload += c;
    return;
  }
  oversized_ = true;
  ++dropped_;
  // The buffer's storage is released as well as emptied. Later bytes are ignored until
  // EndSubnegotiation resets the flag.
  std::string().swap(pending_.payload);
}

void Decoder::EndSubnegotiation(std::vector<Command>* commands) {
  if (!oversized_) commands->push_back(pending_);
  oversized_ = false;
}

}  // namespace comterm::telnet
