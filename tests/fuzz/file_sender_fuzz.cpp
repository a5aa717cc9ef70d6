// Arbitrary receiver bytes at arbitrary times through the sending engine: whatever the
// line brings, every output is one whole block, an EOT or the cancel sequence; the progress
// never runs backwards or past the file; an ended transfer stays ended, sends nothing
// more and has nothing due; a running one always has something due.
//
// Input: byte 0 picks the protocol and the file's size; then steps of three bytes (what
// to do, a time step, a length) each followed by that many received bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transfer/block_frame.h"
#include "transfer/file_sender.h"

namespace comterm {
namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

// One output of the engine is one whole frame: a block with its one- or two-byte check,
// an EOT, or the cancel sequence.
void RequireOneFrame(std::string_view send) {
  if (send.size() == 20 && send[0] == kCan) return;
  if (send.size() == 1) {
    Require(send[0] == kEot);
    return;
  }
  Require(send[0] == kSoh || send[0] == kStx);
  const std::size_t framed = 3 + (send[0] == kSoh ? 128 : 1024);
  Require(send.size() == framed + 1 || send.size() == framed + 2);
  Require(static_cast<std::uint8_t>(send[1]) == static_cast<std::uint8_t>(~send[2]));
}

struct Checked {
  FileSender& sender;
  std::uint64_t sent = 0;
  bool ended = false;

  void After(const SenderOutput& out, std::uint32_t now) {
    const TransferProgress progress = sender.Progress();
    Require(progress.sent >= sent && progress.sent <= progress.total);
    sent = progress.sent;
    const bool running = sender.Status() == TransferStatus::kRunning;
    if (ended) Require(!running && out.send.empty());
    ended = ended || !running;
    Require((sender.MicrosecondsUntilDue(now) == FileSender::kNothingDue) == !running);
    if (!out.send.empty()) RequireOneFrame(out.send);
  }
};

}  // namespace
}  // namespace comterm

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace comterm;
  if (size < 1) return 0;
  const auto protocol = static_cast<TransferProtocol>(data[0] % 3);
  const std::string content((data[0] / 3) * 37u, 'f');
  std::uint32_t now = 0xFFFFF000u;  // the tick wraps during the run
  FileSender sender(protocol, "dir/fuzz file.bin", content, now);
  Checked checked{sender};
  std::size_t at = 1;
  while (at + 3 <= size) {
    const std::uint8_t action = data[at];
    now += data[at + 1] * 40'000u;
    const std::size_t length = std::min<std::size_t>(data[at + 2], size - at - 3);
    const std::string_view bytes(reinterpret_cast<const char*>(data + at + 3), length);
    at += 3 + length;
    SenderOutput out;
    if (action % 16 == 0) {
      out = sender.Cancel();
    } else {
      out = sender.Receive(bytes, now);
      checked.After(out, now);
      out = sender.Tick(now);
    }
    checked.After(out, now);
  }
  return 0;
}
