/*
 * Writes comterm's own text apart from the relayed data: StartOwnRow flushes output and breaks the
 * row, and WriteCommandAnswer then writes one prefixed line.
 */
#include "app/own_line.h"

#include "console/screen_output.h"
#include "console/screen_writer.h"

namespace comterm {

void StartOwnRow() {
  EndWrite(ScreenOutput);
  if (!CursorAtLineStart()) EndLine(ScreenOutput);
}

void WriteCommandAnswer(std::string_view text) {
  StartOwnRow();
  PutText(ScreenOutput, "[comterm] ");
  PutText(ScreenOutput, text);
  EndLine(ScreenOutput);
}

}  // namespace comterm
