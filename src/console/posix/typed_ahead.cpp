/*
 * Collects bytes in one process-wide string and hands them all over at once, leaving it empty.
 */
#include "console/posix/typed_ahead.h"

namespace comterm::posix {
namespace {

std::string typed_ahead;

}  // namespace

void KeepTypedAhead(std::string_view bytes) {
  typed_ahead.append(bytes);
}

std::string TakeTypedAhead() {
  std::string taken;
  taken.swap(typed_ahead);
  return taken;
}

}  // namespace comterm::posix
