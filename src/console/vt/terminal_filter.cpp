/*
 * Empties the buffer the composer writes into, then parses the run through it.
 */
#include "console/vt/terminal_filter.h"

namespace comterm {

std::string_view TerminalFilter::Feed(std::string_view received) {
  out_.clear();
  parser_.Feed(received, composer_);
  return out_;
}

}  // namespace comterm
