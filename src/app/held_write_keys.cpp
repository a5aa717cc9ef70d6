#include "app/held_write_keys.h"

#include <cstdint>
#include <utility>

#include "console/keyboard.h"

namespace comterm {
namespace {

constexpr std::uint8_t kStopKey = 27;

}  // namespace

// The second code of an extended key is never the stop key, whatever its value.
bool HeldWriteKeys::TakeTyped() {
  while (!stop_ && KeyAvailable()) {
    const std::uint8_t key = GetKey();
    if (key == kStopKey && !extended_next_) {
      stop_ = true;
      break;
    }
    extended_next_ = key == 0 && !extended_next_;
    if (kept_.size() < kLimit) {
      kept_ += static_cast<char>(key);
    } else {
      ++dropped_;
    }
  }
  return stop_;
}

std::string HeldWriteKeys::TakeKept() {
  return std::exchange(kept_, std::string());
}

std::size_t HeldWriteKeys::TakeDropped() {
  return std::exchange(dropped_, 0);
}

}  // namespace comterm
