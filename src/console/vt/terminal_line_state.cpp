/*
 * Turns the record into escape sequences, each written only when its field differs from the
 * default, so an unchanged terminal gets empty strings. Resets undoes everything, while
 * OwnLineResets and ResumeAfterOwnLine bracket comterm's own line and test the same four
 * conditions, so each undo there is paired with a redo.
 */
#include "console/vt/terminal_line_state.h"

namespace comterm {

std::string TerminalLineState::Resets() const {
  std::string out;
  // DECSTBM homes the cursor: keep it where the line left it.
  if (scroll_region)
    out +=
        "\x1b"
        "7\x1b[r\x1b"
        "8";
  if (cursor.origin) out += "\x1b[?6l";
  if (!cursor.rendition.IsDefault()) out += "\x1b[0m";
  if (cursor.g0 != TerminalCharset::kAscii) out += "\x1b(B";
  if (cursor.g1 != TerminalCharset::kAscii) out += "\x1b)B";
  if (cursor.shifted_out) out += "\x0f";
  if (insert_mode) out += "\x1b[4l";
  if (autowrap_off) out += "\x1b[?7h";
  if (cursor_keys_application) out += "\x1b[?1l";
  if (keypad_application) out += "\x1b>";
  if (bracketed_paste) out += "\x1b[?2004l";
  if (cursor_hidden) out += "\x1b[?25h";
  // Leaving the alternate screen last shows the user's screen with everything else reset.
  if (alternate_1049) out += "\x1b[?1049l";
  if (alternate_1047) out += "\x1b[?1047l";
  if (alternate_47) out += "\x1b[?47l";
  return out;
}

std::string TerminalLineState::OwnLineResets() const {
  std::string out;
  if (!cursor.rendition.IsDefault()) out += "\x1b[0m";
  if (cursor.g0 != TerminalCharset::kAscii) out += "\x1b(B";
  if (cursor.shifted_out) out += "\x0f";
  if (insert_mode) out += "\x1b[4l";
  return out;
}

std::string TerminalLineState::ResumeAfterOwnLine() const {
  std::string out;
  if (!cursor.rendition.IsDefault()) out += SgrOf(cursor.rendition);
  // G0 holds only ASCII or line drawing, so any other value means ESC ( 0 reselects line drawing.
  if (cursor.g0 != TerminalCharset::kAscii) out += "\x1b(0";
  if (cursor.shifted_out) out += "\x0e";
  if (insert_mode) out += "\x1b[4h";
  return out;
}

}  // namespace comterm
