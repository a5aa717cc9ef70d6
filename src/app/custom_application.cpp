/*
 * Runs the application's steps in a loop and turns anything thrown from a step into a shown error.
 * HandleError rethrows the current exception to tell an Exception from any other object. OnError,
 * when set, replaces ShowError, and StopOnError makes any handled error end Run.
 */
#include "app/custom_application.h"

#include "app/argument_list.h"
#include "app/console_flag.h"
#include "app/error_display.h"

namespace comterm {
namespace {

// Holds the raise address while one exception is being handled.
class RaiseAddressScope {
 public:
  // Publishes the error's address in the shared RaiseAddress only while the handler runs; the
  // destructor puts 0 back even when OnError throws.
  explicit RaiseAddressScope(std::uintptr_t address) { RaiseAddress = address; }
  ~RaiseAddressScope() { RaiseAddress = 0; }
};

}  // namespace

bool TCustomApplication::ConsoleProgram() const {
  return IsConsoleProgram;
}

std::string TCustomApplication::Argument(int index) const {
  if (index == 0) return ProgramArguments.ExecutablePath;
  // Index 1 maps to Arguments[0], so with three arguments index 3 reads Arguments[2] and index 4
  // gives the empty string.
  if (index < 0 || index > ArgumentCount()) return std::string();
  return ProgramArguments.Arguments[static_cast<std::size_t>(index - 1)];
}

int TCustomApplication::ArgumentCount() const {
  return static_cast<int>(ProgramArguments.Arguments.size());
}

void TCustomApplication::Run() {
  do {
    try {
      RunStep();
    } catch (...) {
      HandleError(*this);
    }
  } while (!StopRequested);
}

void TCustomApplication::HandleError(TCustomApplication& sender) {
  try {
    throw;
  } catch (Exception& error) {
    RaiseAddressScope scope(error.Address());
    if (OnError) {
      OnError(sender, error);
    } else {
      ShowError(error);
    }
  } catch (...) {
    ErrorShown = true;
    WriteErrorLine(nullptr, RaiseAddress);
  }
  if (StopOnError) StopRequested = true;
}

void TCustomApplication::ShowError(const Exception& error) {
  ErrorShown = true;
  WriteErrorLine(&error, RaiseAddress);
}

}  // namespace comterm
