/*
 * Holds every command-line option as one constant row, and builds from the rows the short-letter
 * spec and the long-name list for validation, plus the test of whether an option was given. Each
 * setting row has an Apply function that reads its value through FoundOption, which asks the
 * application for the text by letter or by long name, and stores it in TerminalSettings. The
 * helper checks raise Exception or EConvertError for values they cannot take. Rows are read in
 * table order, so a row can rely on a setting stored by an earlier row, as --rts does with
 * --hardflow.
 */
#include "app/option_table.h"

#include <array>

#include "app/custom_application.h"
#include "app/input_map.h"
#include "app/output_map.h"
#include "app/terminal_settings.h"
#include "app/timestamp_prefix.h"
#include "app/upload_file.h"
#include "runtime/exceptions.h"
#include "runtime/format.h"
#include "runtime/int_convert.h"

namespace comterm {
namespace {

using enum OptionValueKind;
using enum OptionRole;

// Upper bound shared by delays and pulse lengths; the refusal texts spell out the same 10000, so
// they must change together.
constexpr std::int32_t kLongestDelay = 10000;

// A delay option's value: an integer from 0 to 10000 ms.
std::int32_t Delay(const FoundOption& found) {
  // Integer raises EConvertError for a text that is not a number before the range is checked, so
  // both kinds of refusal reach the caller as the same exception type.
  const std::int32_t ms = found.Integer();
  if (ms < 0 || ms > kLongestDelay) {
    throw EConvertError(Format("\"%s\" is an invalid delay (0 to 10000 ms)", {found.Text()}));
  }
  return ms;
}

// A value that names something (a device, a file) cannot be empty.
std::string Named(const FoundOption& found, const char* refusal) {
  // Only emptiness is refused; the text is not checked further, so a name made of spaces passes.
  std::string name = found.Text();
  if (name.empty()) throw Exception(refusal);
  return name;
}

// The command key's value: one letter, a to z, meaning Ctrl with that letter.
std::uint8_t CommandKey(const FoundOption& found) {
  const std::string letter = found.Text();
  // OR with 0x20 turns an ASCII capital into its lower case, so "X" and "x" both pass; a text that
  // is not exactly one character becomes '\0', which fails the range check below.
  const char c = letter.size() == 1 ? static_cast<char>(letter[0] | 0x20) : '\0';
  if (c < 'a' || c > 'z') {
    throw Exception(Format("\"%s\" is an invalid command key (a letter, a to z)", {letter}));
  }
  // Maps a to 1 through z to 26, the control code Ctrl gives with that letter; for example "x"
  // gives 'x' - 'a' + 1 = 24.
  return static_cast<std::uint8_t>(c - 'a' + 1);
}

// A line's level: 0 low, 1 high.
bool LineLevel(const FoundOption& found) {
  const std::string level = found.Text();
  // Only the exact texts "0" and "1" pass; " 1" or "01" are refused.
  if (level != "0" && level != "1") {
    throw Exception(Format("\"%s\" is an invalid line level (0 or 1)", {level}));
  }
  return level == "1";
}

// A pulse's length: 1 to 10000 ms.
std::int32_t PulseLength(const FoundOption& found) {
  // Unlike Delay, zero is refused here, so a pulse lasts at least 1 ms.
  const std::int32_t ms = found.Integer();
  if (ms < 1 || ms > kLongestDelay) {
    throw EConvertError(
        Format("\"%s\" is an invalid pulse length (1 to 10000 ms)", {found.Text()}));
  }
  return ms;
}

// Each usage line starts its description at character 20.
constexpr std::array kOptions = {
    OptionRow{'h', "help", kNoValue, "", kHelp, nullptr},
    OptionRow{'p', "port", kRequired, " -p --port         1, 2, 3 etc.", kSetting,
              [](const FoundOption& o, TerminalSettings& s) { s.PortNumber = o.Integer(); }},
    OptionRow{'b', "baud", kRequired, " -b --baud         9600, 19200, etc.", kSetting,
              [](const FoundOption& o, TerminalSettings& s) { s.BaudRate = o.Integer(); }},
    OptionRow{'d', "data", kRequired, " -d --data         8 or 7", kSetting,
              [](const FoundOption& o, TerminalSettings& s) { s.DataBits = o.Integer(); }},
    OptionRow{'r', "parity", kRequired, " -r --parity       N, E, O", kSetting,
              [](const FoundOption& o, TerminalSettings& s) {
                // Without a first character there is no parity to choose: refuse rather
                // than guess.
                s.ParityLetter = Named(o, "Option --parity needs a value: N, E, O, M or S")[0];
              }},
    OptionRow{'s', "stop", kRequired, " -s --stop         0=one, 1=1.5, 2=two", kSetting,
              [](const FoundOption& o, TerminalSettings& s) { s.StopBitsCode = o.Integer(); }},
    OptionRow{'f', "softflow", kNoValue, " -f --softflow     softflow", kSetting,
              [](const FoundOption&, TerminalSettings& s) { s.SoftFlow = true; }},
    // -h always means help, which is looked for first: the letter stays for the usage
    // line and the lookup, and only --hardflow selects hard flow control.
    OptionRow{'h', "hardflow", kNoValue, " -h --hardflow     hardflow", kSetting,
              [](const FoundOption&, TerminalSettings& s) { s.HardFlow = true; }},
    OptionRow{'m', "myavr", kNoValue, " -m --myavr        switch to myAVR data mode", kSetting,
              [](const FoundOption&, TerminalSettings& s) { s.MyAvrMode = true; }},
    OptionRow{'c', "stc", kNoValue, " -c --stc          switch to STC mode", kSetting,
              [](const FoundOption&, TerminalSettings& s) { s.StcMode = true; }},
    OptionRow{'x', "hex", kNoValue, " -x --hex          enable hex mode", kSetting,
              [](const FoundOption&, TerminalSettings& s) { s.HexMode = true; }},
    OptionRow{'\0', "device", kRequired,
              "    --device=NAME  a path, loop://, tcp://, rfc2217://, unix:// or usb:VID:PID",
              kSetting,
              [](const FoundOption& o, TerminalSettings& s) {
                // An empty value is refused because NameToOpen reads an empty DeviceName as
                // "COM<port number>", so --device= would otherwise open the numbered port.
                s.DeviceName = Named(o, "Option --device needs a device name");
              }},
    OptionRow{'\0', "no-reconnect", kNoValue,
              "    --no-reconnect end the run when the device is lost instead of waiting for it",
              kSetting, [](const FoundOption&, TerminalSettings& s) { s.NoReconnect = true; }},
    OptionRow{'\0', "list", kNoValue,
              "    --list         list the serial ports of this machine and exit", kList, nullptr},
    OptionRow{
        '\0', "timestamps", kOptional,
        "    --timestamps=F stamp received lines; F: time (default), iso, elapsed, delta", kSetting,
        [](const FoundOption& o, TerminalSettings& s) {
          // A plain --timestamps gets the default Time; --timestamps= with nothing after the '='
          // still counts as a value and passes the empty text to ParseTimestampFormat.
          s.Timestamps = o.HasValue() ? ParseTimestampFormat(o.Text()) : TimestampFormat::Time;
        }},
    // The file is opened after every other value has been read, so that a bad value
    // creates no file.
    OptionRow{'\0', "log", kRequired, "    --log=FILE     append every received byte to FILE",
              kSetting,
              [](const FoundOption& o, TerminalSettings& s) {
                // Refusing an empty name here keeps this refusal with the other value checks,
                // before ReadSettings opens the log.
                s.LogFileName = Named(o, "Option --log needs a file name");
              }},
    OptionRow{'\0', "char-delay", kRequired,
              "    --char-delay=N pause N ms after each key sent (0 to 10000)", kSetting,
              [](const FoundOption& o, TerminalSettings& s) { s.CharDelay = Delay(o); }},
    OptionRow{'\0', "line-delay", kRequired,
              "    --line-delay=N pause N ms more after each Enter sent (0 to 10000)", kSetting,
              [](const FoundOption& o, TerminalSettings& s) { s.LineDelay = Delay(o); }},
    OptionRow{'\0', "no-echo", kNoValue, "    --no-echo      send typed keys without showing them",
              kSetting, [](const FoundOption&, TerminalSettings& s) { s.NoEcho = true; }},
    OptionRow{
        '\0', "imap", kRequired, "    --imap=NAMES   show received line ends: lfcrlf, crlf, igncr",
        kSetting,
        [](const FoundOption& o, TerminalSettings& s) { s.ReceiveMap = ParseInputMap(o.Text()); }},
    OptionRow{
        '\0', "omap", kRequired, "    --omap=NAMES   send Enter as: crlf, lf", kSetting,
        [](const FoundOption& o, TerminalSettings& s) { s.SendMap = ParseOutputMap(o.Text()); }},
    OptionRow{'\0', "send", kRequired,
              "    --send=FILE    send FILE as soon as the port is open, then go on", kSetting,
              [](const FoundOption& o, TerminalSettings& s) {
                // Only emptiness is checked; this row stores the name and does not open the file.
                s.SendFileName = Named(o, "Option --send needs a file name");
              }},
    OptionRow{'\0', "protocol", kRequired,
              "    --protocol=P   protocol of --send: xmodem, xmodem-1k, ymodem (default)",
              kSetting,
              [](const FoundOption& o,
                 TerminalSettings& s) { s.SendProtocol = ParseTransferProtocol(o.Text()); }},
    OptionRow{'\0', "command-key", kRequired,
              "    --command-key  X: Ctrl+X (a letter) and a key run a command; ? lists them",
              kSetting,
              [](const FoundOption& o, TerminalSettings& s) { s.CommandKey = CommandKey(o); }},
    OptionRow{'\0', "dtr", kRequired,
              "    --dtr=0|1      DTR low or high from the moment the port opens", kSetting,
              [](const FoundOption& o, TerminalSettings& s) { s.DtrOnOpen = LineLevel(o); }},
    // Read after --hardflow (rows are read in order), which owns RTS when given.
    OptionRow{'\0', "rts", kRequired,
              "    --rts=0|1      RTS low or high from the moment the port opens", kSetting,
              [](const FoundOption& o, TerminalSettings& s) {
                // The check holds in whatever order the two options appear on the command line,
                // because the table, not the command line, sets the order of reading.
                if (s.HardFlow) throw Exception("Option --rts cannot be used with --hardflow");
                // The level is parsed only after hard flow is ruled out, so when both options are
                // given the conflict is reported even if the level is bad.
                s.RtsOnOpen = LineLevel(o);
              }},
    OptionRow{'\0', "pulse-ms", kRequired,
              "    --pulse-ms=N   how long D and R pulse a line, 1 to 10000 ms (default 100)",
              kSetting,
              [](const FoundOption& o, TerminalSettings& s) { s.PulseMs = PulseLength(o); }},
    OptionRow{'\0', "vt", kNoValue,
              "    --vt           terminal mode: colours and full-screen programs, filtered",
              kSetting, [](const FoundOption&, TerminalSettings& s) { s.VtMode = true; }},
    OptionRow{'\0', "version", kNoValue, "    --version      print the version and stop", kVersion,
              nullptr},
};

// Gives the suffix that ShortOptionSpec and LongOptionList append: ':' for a required value, "::"
// for an optional one, nothing for a switch.
std::string_view Marker(OptionValueKind kind) {
  switch (kind) {
    case kRequired:
      return ":";
    case kOptional:
      return "::";
    case kNoValue:
      break;
  }
  // kNoValue breaks out of the switch to this empty marker.
  return "";
}

}  // namespace

// A long-only row (Letter '\0') is looked up by name alone; otherwise the application is given
// both the letter and the name.
std::string FoundOption::Text() const {
  if (row_.Letter == '\0') return application_.OptionValue(row_.Name);
  return application_.OptionValue(row_.Letter, row_.Name);
}

std::int32_t FoundOption::Integer() const {
  // StrToInt raises EConvertError for a text that is not an integer, so every numeric option is
  // refused the same way.
  return StrToInt(Text());
}

bool FoundOption::HasValue() const {
  // Only the long form is examined: FindOption locates the argument by name, and that argument is
  // searched for '='. So "--timestamps=" counts as having a value and "--timestamps" does not.
  const auto found = application_.FindOption(row_.Name);
  return found && application_.Argument(found->Index).find('=') != std::string::npos;
}

// The span views the static table, so it stays valid for the whole run.
std::span<const OptionRow> OptionTable() {
  return kOptions;
}

std::string ShortOptionSpec() {
  std::string spec;
  for (const OptionRow& row : kOptions) {
    // Long-only rows add nothing, and a letter already in the spec is skipped. The second 'h'
    // (hardflow) therefore adds nothing and help's empty marker stays, so the spec begins
    // "hp:b:d:r:s:fmcx".
    if (row.Letter == '\0' || spec.find(row.Letter) != std::string::npos) continue;
    spec += row.Letter;
    spec += Marker(row.Value);
  }
  return spec;
}

std::vector<std::string> LongOptionList() {
  std::vector<std::string> names;
  for (const OptionRow& row : kOptions) {
    // Every row adds a name, including both rows that share 'h', since their long names differ:
    // "help", "port:", "timestamps::".
    names.push_back(std::string(row.Name) + std::string(Marker(row.Value)));
  }
  return names;
}

bool OptionGiven(const TCustomApplication& application, const OptionRow& row) {
  // A row with a letter counts when either its letter or its name is present, so a lone -h counts
  // as given for both rows that share that letter.
  if (row.Letter == '\0') return application.FindOption(row.Name).has_value();
  return application.OptionPresent(row.Letter, row.Name);
}

}  // namespace comterm
