/*
 * Drains the keyboard through the session's key layer while a write is held, sorting each key into
 * kept, dropped or the stop flag.
 */
#include "app/held_write_keys.h"

#include <utility>

#include "console/keyboard.h"

namespace comterm {

bool HeldWriteKeys::TakeTyped() {
  while (!stop_ && KeyAvailable()) {
    const KeyStep step = layer_.Take(GetKey(), KeyInputEnded());
    if (step.Meaning == KeyMeaning::kStop) {
      stop_ = true;
    } else if (step.Meaning == KeyMeaning::kSend && kept_.size() < kLimit) {
      kept_ += static_cast<char>(step.Key);
    } else if (step.Meaning != KeyMeaning::kHeld) {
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
