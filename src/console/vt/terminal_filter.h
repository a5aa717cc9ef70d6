// Terminal mode in one piece: the line's bytes in, what the user's terminal may be shown out.
#pragma once

#include <string>
#include <string_view>

#include "console/vt/terminal_composer.h"
#include "console/vt/terminal_line_state.h"
#include "console/vt/terminal_parser.h"

namespace comterm {

/// Parses the line's runs and composes the allowed output, keeping the line's state.
class TerminalFilter {
 public:
  /// `queries` says how the line's status and attribute queries are answered.
  explicit TerminalFilter(TerminalQueries queries) : composer_(line_, queries, out_) {}
  TerminalFilter(const TerminalFilter&) = delete;
  TerminalFilter& operator=(const TerminalFilter&) = delete;

  /// Takes a run received from the line and returns the bytes for the user's terminal; the
  /// result stays valid until the next call. A sequence cut at the end of the run is held
  /// and completed by the next one; the output never holds part of a sequence.
  std::string_view Feed(std::string_view received);

  /// What the line has changed in the user's terminal so far.
  const TerminalLineState& Line() const { return line_; }

 private:
  TerminalLineState line_;
  std::string out_;
  TerminalParser parser_;
  TerminalComposer composer_;
};

}  // namespace comterm
