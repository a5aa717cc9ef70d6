/*
 * Runs the program as one application step. It validates the command line and runs a stop option
 * if one is given; otherwise it fills the settings from the option table, runs the relay once,
 * then requests a stop. StopOnError is set, so any error thrown during the step ends Run after its
 * line is shown. Settings go into the shared TerminalSettings passed in, and a log is made only
 * when a log file name is set.
 */
#include "app/my_application.h"

#include "app/relay.h"
#include "app/terminal_settings.h"
#include "console/screen_output.h"
#include "driver/port_list.h"
#include "runtime/exceptions.h"

namespace comterm {

TMyApplication::TMyApplication(CommApi& comm, TerminalSettings& settings)
    : comm_(comm), settings_(settings) {
  StopOnError = true;
}

void TMyApplication::RunStep() {
  // A stop is already requested when this returns false, so Run ends after this pass.
  if (!ReadCommandLine()) return;
  TerminalRelay(comm_, settings_, log_.get()).Run();
  RequestStop();
}

bool TMyApplication::ReadCommandLine() {
  const std::string error = ValidateOptions(ShortOptionSpec(), LongOptionList());
  if (!error.empty()) {
    ShowError(Exception(error));
    RequestStop();
    return false;
  }
  if (const OptionRole stop = StopGiven(); stop != OptionRole::kSetting) {
    RunStop(stop);
    RequestStop();
    return false;
  }
  ReadSettings();
  return true;
}

OptionRole TMyApplication::StopGiven() const {
  OptionRole first = OptionRole::kSetting;
  for (const OptionRow& row : OptionTable()) {
    if (row.Role == OptionRole::kSetting || !OptionGiven(*this, row)) continue;
    // When several stop options are given, the one with the lowest role value wins, whatever their
    // order on the command line.
    if (first == OptionRole::kSetting || row.Role < first) first = row.Role;
  }
  return first;
}

void TMyApplication::RunStop(OptionRole stop) {
  switch (stop) {
    case OptionRole::kHelp:
      PrintUsage();
      break;
    case OptionRole::kVersion:
      PrintVersion();
      break;
    case OptionRole::kList:
      PrintPorts();
      break;
    case OptionRole::kSetting:
      break;
  }
}

void TMyApplication::ReadSettings() {
  for (const OptionRow& row : OptionTable()) {
    if (row.Apply != nullptr && OptionGiven(*this, row))
      row.Apply(FoundOption(*this, row), settings_);
  }
  // Hex tokens and a terminal's rendering are two displays of the same bytes.
  if (settings_.HexMode && settings_.VtMode)
    throw Exception("Options --hex and --vt exclude each other");
  // Reached only when the --hex and --vt check passed, so no log file is opened for a rejected
  // combination.
  if (!settings_.LogFileName.empty()) log_ = std::make_unique<ReceivedLog>(settings_.LogFileName);
}

void TMyApplication::PrintUsage() {
  PutText(ScreenOutput, "Usage: ");
  PutText(ScreenOutput, Argument(0));
  PutText(ScreenOutput, " -h");
  EndLine(ScreenOutput);
  for (const OptionRow& row : OptionTable()) {
    if (row.Usage.empty()) continue;
    PutText(ScreenOutput, row.Usage);
    EndLine(ScreenOutput);
  }
}

void TMyApplication::PrintPorts() {
  for (const std::string& port : ListSerialPorts()) {
    PutText(ScreenOutput, port);
    EndLine(ScreenOutput);
  }
}

void TMyApplication::PrintVersion() {
  PutText(ScreenOutput, "comterm " COMTERM_VERSION);
  EndLine(ScreenOutput);
}

}  // namespace comterm
