/*
 * Session commands that flip the hex, timestamp or echo setting and then report its new state,
 * clear the output window, or build the window's size as text. Only TypeWindowSize returns text;
 * every other command returns an empty string.
 */
#include "app/view_commands.h"

#include "app/key_output.h"
#include "app/own_line.h"
#include "app/received_display.h"
#include "app/terminal_settings.h"
#include "console/console_init.h"
#include "console/screen_writer.h"
#include "runtime/format.h"

namespace comterm {
namespace {

std::string OnOff(const char* what, bool on) {
  return std::string(what) + (on ? " on" : " off");
}

}  // namespace

std::string ToggleHex(SessionContext& session) {
  session.display.SetHex(!session.display.Hex());
  WriteCommandAnswer(OnOff("hex display", session.display.Hex()));
  return {};
}

std::string ToggleTimestamps(SessionContext& session) {
  const TimestampFormat given = session.settings.Timestamps;
  // When stamped, timestamps turn off. When off, they turn on with the format from the settings,
  // or with Time when the settings say None.
  session.display.SetTimestamps(session.display.Stamped()        ? TimestampFormat::None
                                : given != TimestampFormat::None ? given
                                                                 : TimestampFormat::Time);
  WriteCommandAnswer(OnOff("timestamps", session.display.Stamped()));
  return {};
}

std::string ToggleEcho(SessionContext& session) {
  session.output.SetEcho(!session.output.Echo());
  WriteCommandAnswer(OnOff("local echo", session.output.Echo()));
  return {};
}

std::string ClearScreen(SessionContext&) {
  if (!ClearOutputWindow()) WriteCommandAnswer("output is no console: nothing to clear");
  return {};
}

std::string TypeWindowSize(SessionContext&) {
  if (Console.PlainOutput) {
    WriteCommandAnswer("output is no console: it has no window size");
    return {};
  }
  FollowWindowChange();
  const WindowRect& w = Console.OutputWindow;
  // The sides are inclusive cell indices, so Left 0 and Right 79 give cols 80. The string ends in
  // \r, as Enter would.
  return Format("stty rows %d cols %d\r", {w.Bottom - w.Top + 1, w.Right - w.Left + 1});
}

}  // namespace comterm
