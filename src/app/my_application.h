// The terminal application: reads the command line, then runs the relay.
#pragma once

#include <memory>

#include "app/custom_application.h"
#include "app/option_table.h"
#include "app/received_log.h"

namespace comterm {

class CommApi;
struct TerminalSettings;

class TMyApplication : public TCustomApplication {
 public:
  /// `comm` is the serial driver the relay opens its port with; `settings` the record the
  /// command line fills and the relay runs with.
  TMyApplication(CommApi& comm, TerminalSettings& settings);

  /// Validates the options, prints the usage text for help, fills the settings, then relays.
  void RunStep() override;
  /// Writes the usage text to the console.
  virtual void PrintUsage();
  /// Writes the machine's serial ports to the console, one a line; opens none of them.
  virtual void PrintPorts();
  /// Writes "comterm " and the version as one line to the console.
  virtual void PrintVersion();

  /// The first half of RunStep: validates the command line (showing the first fault),
  /// prints the usage text for help, else fills the settings. True when the relay is to
  /// run. A value that is not a number raises EConvertError.
  bool ReadCommandLine();

 private:
  /// The option given that stops the run, by precedence; kSetting when there is none.
  OptionRole StopGiven() const;
  /// Runs what a stopping option does instead of the relay.
  void RunStop(OptionRole stop);
  /// Applies every setting option given, in table order, then opens the log.
  void ReadSettings();

  CommApi& comm_;
  TerminalSettings& settings_;
  /// The log of received bytes, opened when the settings are read.
  std::unique_ptr<ReceivedLog> log_;
};

}  // namespace comterm
