/*
 * Builds the one-line error text and writes it to ScreenOutput, and holds the shared RaiseAddress
 * that the application frame sets while it handles an error.
 */
#include "app/error_display.h"

#include "console/screen_output.h"
#include "runtime/format.h"

namespace comterm {

std::uintptr_t RaiseAddress = 0;

std::string ErrorText(const Exception* error, std::uintptr_t address, std::size_t capacity) {
  std::string text = Format("exception at %p", {FormatArg::Address(address)});
  if (error != nullptr) text = Format("%s:\n%s", {text, error->Message()});
  // Keeps a message that already ends with a period from getting a second one.
  if (text.back() != '.') text += '.';
  if (text.size() > capacity) text.resize(capacity);
  return text;
}

void WriteErrorLine(const Exception* error, std::uintptr_t address) {
  PutText(ScreenOutput, ErrorText(error, address, 255));
  EndLine(ScreenOutput);
}

}  // namespace comterm
