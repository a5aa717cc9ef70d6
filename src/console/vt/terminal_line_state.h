// The record of what the line has changed in the user's terminal through the composer, so
// that every way out, and every line comterm writes itself, can undo exactly that.
#pragma once

#include <cstdint>
#include <string>

#include "console/vt/terminal_rendition.h"

namespace comterm {

/// The character sets the line may designate into G0 and G1.
enum class TerminalCharset : std::uint8_t { kAscii, kLineDrawing };

/// What DECSC (ESC 7) saves and DECRC (ESC 8) restores besides the cursor position.
struct TerminalCursorState {
  /// The current rendition.
  TerminalRendition rendition;
  /// The sets designated into G0 (ESC ( ...) and G1 (ESC ) ...).
  TerminalCharset g0 = TerminalCharset::kAscii, g1 = TerminalCharset::kAscii;
  /// True after SO (G1 in use) until SI.
  bool shifted_out = false;
  /// DECOM (CSI ? 6 h): cursor addressing relative to the scroll region.
  bool origin = false;
  /// States are equal when every part is.
  bool operator==(const TerminalCursorState&) const = default;
};

/// The user's terminal as the line left it; a default record is a terminal the line has
/// not changed.
struct TerminalLineState {
  /// Rendition, character sets and origin mode in effect.
  TerminalCursorState cursor;
  /// What the last ESC 7 (or CSI ? 1048 h, CSI ? 1049 h) saved.
  TerminalCursorState saved;
  /// The alternate screen modes set: 47, 1047 and 1049.
  bool alternate_47 = false, alternate_1047 = false, alternate_1049 = false;
  /// DECTCEM reset (CSI ? 25 l).
  bool cursor_hidden = false;
  /// DECSTBM set to other than the whole screen.
  bool scroll_region = false;
  /// DECCKM (CSI ? 1 h): cursor keys are sent as ESC O A ... instead of ESC [ A ...
  bool cursor_keys_application = false;
  /// DECKPAM (ESC =): the keypad sends application sequences.
  bool keypad_application = false;
  /// CSI ? 2004 h: a paste is to be sent between ESC [ 200 ~ and ESC [ 201 ~.
  bool bracketed_paste = false;
  /// IRM (CSI 4 h).
  bool insert_mode = false;
  /// DECAWM reset (CSI ? 7 l).
  bool autowrap_off = false;
  /// Records are equal when every part is.
  bool operator==(const TerminalLineState&) const = default;

  /// The sequences that undo everything recorded here, for every way out of terminal mode:
  /// scroll region (cursor kept), origin, rendition, character sets, insert, autowrap,
  /// cursor-key and keypad modes, bracketed paste, cursor visibility, and last the
  /// alternate screen. Empty when the line changed nothing.
  std::string Resets() const;

  /// The sequences that make comterm's own line read plainly where the line left the
  /// terminal: default rendition, ASCII in G0, no shift, no insert mode. The screen, the
  /// modes and the scroll region stay.
  std::string OwnLineResets() const;

  /// The sequences that take the line's state up again after `OwnLineResets` and
  /// comterm's own line.
  std::string ResumeAfterOwnLine() const;
};

}  // namespace comterm
