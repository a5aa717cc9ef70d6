// Arbitrary command lines through the option parser: the command line is split as
// Windows splits it, checked against the program's option letters and names, and every
// option's value read; nothing may crash, and a line that passes has each value readable.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/argument_list.h"
#include "app/custom_application.h"
#include "app/process_api.h"

namespace {

// Letters and names as the program's option table gives them: plain, with a required
// value (':') and with an optional one ("::").
constexpr std::string_view kLetters = "hb:d:p::e";
constexpr std::string_view kNames = "help baud: device: parity:: echo\tdelay:\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace comterm;
  const std::string_view line(reinterpret_cast<const char*>(bytes), size);
  ProgramArguments.Arguments = SplitCommandLine(line);
  TCustomApplication application;
  application.OptionsCaseSensitive = size % 2 == 0;
  const std::string fault = application.ValidateOptions(kLetters, kNames);
  for (const char letter : std::string_view("hbdpe")) {
    application.OptionPresent(letter, "baud");
    application.OptionValue(letter, "device");
  }
  application.OptionValue("parity");
  application.FindOption(line.substr(0, 8));
  if (fault.empty()) application.OptionValue('b', "baud");
  return 0;
}
