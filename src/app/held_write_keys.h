// Keys typed while a write waits for a line or peer that does not take it: kept up to a
// bound for the write after, the rest counted, and the stop key noted so the write can
// be given up at once.
#pragma once

#include <cstddef>
#include <string>

#include "app/key_layer.h"

namespace comterm {

/// The keys typed during held writes.
class HeldWriteKeys {
 public:
  /// Keys are read through `layer`, the session's, so the command key, extended keys and
  /// the key that ends the session mean what they mean between writes.
  explicit HeldWriteKeys(KeyLayer& layer) : layer_(layer) {}

  /// Keys kept at most; further ones are dropped and counted.
  static constexpr std::size_t kLimit = 64 * 1024;

  /// Takes every key typed so far from the keyboard; true once the stop key was typed
  /// (keys after it stay in the keyboard). A command other than the one that ends the session
  /// cannot run while the write is held: it is counted with the dropped keys.
  bool TakeTyped();
  /// True once the stop key was typed during a held write.
  bool StopTyped() const { return stop_; }
  /// The kept key codes in the order typed; the store is emptied.
  std::string TakeKept();
  /// How many keys were dropped since the last call.
  std::size_t TakeDropped();

 private:
  KeyLayer& layer_;
  std::string kept_;
  std::size_t dropped_ = 0;
  bool stop_ = false;
};

}  // namespace comterm
