// Terminal mode's display (--vt): received runs through the terminal filter to the console
// as bytes it acts on, comterm's own lines on a row of their own in the default
// rendition, and the user's terminal reset on the way out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/input_map.h"
#include "app/terminal_settings.h"
#include "app/timestamp_prefix.h"
#include "console/screen_output.h"
#include "console/terminal_mode_console.h"
#include "console/vt/terminal_filter.h"

namespace comterm {

class CommApi;

/// Shows the line in terminal mode while it lives; takes ScreenOutput's hooks meanwhile.
class TerminalModeDisplay {
 public:
  /// Switches the console to terminal mode (raises Exception(kVtRefusal) when it cannot
  /// be); elapsed stamps count from now.
  TerminalModeDisplay(const TerminalSettings& settings, CommApi& comm, WallClock& wall);
  /// Resets what the line changed, ends on a fresh row, gives back ScreenOutput's hooks
  /// and the console's modes. A reader gone at the end is not reported.
  ~TerminalModeDisplay();
  TerminalModeDisplay(const TerminalModeDisplay&) = delete;
  TerminalModeDisplay& operator=(const TerminalModeDisplay&) = delete;

  /// Shows a run of received bytes: input map, filter, a stamp before each line the
  /// device starts (outside the alternate screen), then one console write.
  void Show(std::string_view run);

 private:
  /// Filters `part`, with a stamp in front of its output when a line starts there.
  void Compose(std::string_view part);
  /// ScreenOutput's hook: the program's own text, `end` at the end of a statement.
  void OwnText(TextStream& stream, bool end);
  /// Keeps the exit sequence in step with what the line changed.
  void FollowLine();

  TerminalModeConsole console_;
  TerminalFilter filter_{TerminalQueries::kPassToTerminal};
  InputMap map_;
  std::optional<TimestampPrefix> stamps_;
  TextStream::Hook saved_write_out_;
  TextStream::Hook saved_flush_;
  std::string mapped_;
  std::string out_;
  /// The line state the exit sequence was made for.
  TerminalLineState exit_state_;
  /// The device's last output ended a line: its next output starts one (for stamps).
  bool line_start_ = true;
  /// The cursor stands at the start of an empty row, as far as the output tells.
  bool fresh_row_ = true;
  /// The program's own text was written since the line last showed something: the line's
  /// rendition is to be taken up again.
  bool own_text_open_ = false;
  /// A statement of the program's own has begun and not ended: its next piece goes on.
  bool own_statement_open_ = false;
};

}  // namespace comterm
