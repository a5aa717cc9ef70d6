// The command-line options, each described once: validation, reading and the usage text
// are all made from this table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace comterm {

class TCustomApplication;
struct OptionRow;
struct TerminalSettings;

/// Whether an option takes a value (-p 3, --port=3).
enum class OptionValueKind {
  kNoValue,   ///< a switch; --name=value is refused
  kRequired,  ///< marked ':' for validation
  kOptional,  ///< marked "::"; only the long form can carry it
};

/// What an option is: a setting, or something done instead of the relay. The stopping
/// roles are in order of precedence when several are given: help wins over version,
/// version over list.
enum class OptionRole {
  kSetting,  ///< the option is a setting; the relay runs
  kHelp,     ///< print the usage text
  kVersion,  ///< print the version
  kList,     ///< list the serial ports
};

/// An option as found on the command line, handed to its row's Apply.
class FoundOption {
 public:
  FoundOption(const TCustomApplication& application, const OptionRow& row)
      : application_(application), row_(row) {}
  /// The value: the letter's last occurrence wins over the long name.
  std::string Text() const;
  /// The value as an integer; a text that is not one raises EConvertError.
  std::int32_t Integer() const;
  /// True when the long form carries '=' (an optional value was given, maybe empty).
  bool HasValue() const;

 private:
  const TCustomApplication& application_;
  const OptionRow& row_;
};

/// Stores a found option's value in the settings; raises Exception or EConvertError for a
/// value it cannot take.
using ApplyOption = void (*)(const FoundOption& found, TerminalSettings& settings);

/// One option: its names, its value, its usage line and how it is applied.
struct OptionRow {
  /// The letter after one dash; '\0' for an option with a long name only.
  char Letter;
  /// The name after two dashes.
  std::string_view Name;
  /// Whether a value follows.
  OptionValueKind Value;
  /// The option's line of the usage text; empty for help, whose line is the first.
  std::string_view Usage;
  /// A setting, or what the option does instead of the relay.
  OptionRole Role;
  /// How a setting is stored; nullptr for an option that stops the run.
  ApplyOption Apply;
};

/// Every option, in the order of the usage text; settings are read in this order.
std::span<const OptionRow> OptionTable();

/// The letters as ValidateOptions takes them ("hp:b:..."); a letter two rows share (h for
/// help and hardflow) is given once, with the first row's marker.
std::string ShortOptionSpec();

/// The long names as ValidateOptions takes them ("port:" takes a value).
std::vector<std::string> LongOptionList();

/// True when the row's letter or long name is on the command line.
bool OptionGiven(const TCustomApplication& application, const OptionRow& row);

}  // namespace comterm
