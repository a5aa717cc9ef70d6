// Arbitrary keyboard bytes through the key decoder: cutting the input anywhere must give
// the same keys, nothing stays held once the input is quiet, and every key is a key-down.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/vt/key_decoder.h"

namespace comterm {
namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

bool Same(const KeyEventRecord& a, const KeyEventRecord& b) {
  return a.bKeyDown == b.bKeyDown && a.wRepeatCount == b.wRepeatCount &&
         a.wVirtualKeyCode == b.wVirtualKeyCode && a.wVirtualScanCode == b.wVirtualScanCode &&
         a.AsciiChar == b.AsciiChar && a.dwControlKeyState == b.dwControlKeyState;
}

// Every piece arrives at the same moment, so only the cuts differ; then the input goes
// quiet.
std::vector<KeyEventRecord> Keys(std::string_view input, std::size_t piece) {
  VtKeyDecoder decoder;
  std::vector<KeyEventRecord> keys;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    for (const KeyEventRecord& key : decoder.Feed(input.substr(at, piece), 100)) {
      keys.push_back(key);
    }
  }
  for (const KeyEventRecord& key : decoder.Expire(100 + VtKeyDecoder::kEscapeGapMs)) {
    keys.push_back(key);
  }
  Require(!decoder.Holding());
  return keys;
}

}  // namespace
}  // namespace comterm

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace comterm;
  if (size == 0) return 0;
  const std::size_t piece = bytes[0] % 5 + 1;
  const std::string_view input(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  const std::vector<KeyEventRecord> whole = Keys(input, input.size() + 1);
  const std::vector<KeyEventRecord> split = Keys(input, piece);
  Require(whole.size() == split.size());
  Require(whole.size() <= input.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    Require(Same(whole[i], split[i]));
    Require(whole[i].bKeyDown == 1);
  }
  return 0;
}
