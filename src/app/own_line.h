// comterm's own lines among the line's data: each on a row of its own.
#pragma once

#include <string_view>

namespace comterm {

/// Ends the statement and moves to a fresh row unless the cursor is at a row's start
/// already (output that is not a console always gets a line end).
void StartOwnRow();

/// Writes "[comterm] " and `text` as one line on a row of its own: a command's answer.
void WriteCommandAnswer(std::string_view text);

}  // namespace comterm
