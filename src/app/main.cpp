// The entry point: builds the argument list, starts the console, runs the application.
#include <memory>

#include "app/argument_list.h"
#include "app/console_flag.h"
#include "app/my_application.h"
#include "app/process_api.h"
#include "app/terminal_settings.h"
#include "app/unhandled_report.h"
#include "console/console_api.h"
#include "console/console_init.h"
#include "console/console_input_api.h"
#include "driver/comm_api.h"

int main(int argc, char** argv) {
  using namespace comterm;
  OpenClosedStandardStreams();
  // Set before the application is built, so ConsoleProgram answers true.
  IsConsoleProgram = true;
  ProgramArguments.ExecutablePath = PlatformExecutablePath();
  ProgramArguments.Arguments = PlatformArguments(argc, argv);
  const std::unique_ptr<ConsoleOutputApi> output = CreatePlatformConsoleOutput();
  const std::unique_ptr<ConsoleInputApi> input = CreatePlatformConsoleInput();
  // The output and input objects are owned here and outlive the application, which is destroyed at
  // the end of the try block.
  InitConsole(*output, *input);
  const std::unique_ptr<CommApi> comm = CreatePlatformComm();
  bool error_shown = false;
  try {
    auto application = std::make_unique<TMyApplication>(*comm, Settings);
    application->SetTitle("My Application");
    application->Run();
    // Read before the application is destroyed: an error line written by ShowError makes the exit
    // status 1.
    error_shown = application->ErrorShown;
  } catch (...) {
    ReportUnhandledException(std::current_exception());
    return kUnhandledExitStatus;
  }
  return error_shown ? 1 : 0;
}
