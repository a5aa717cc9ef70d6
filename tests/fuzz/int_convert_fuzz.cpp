// Arbitrary text through integer conversion: the three forms agree, and a number that
// converts prints back as a decimal that converts to itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/exceptions.h"
#include "runtime/int_convert.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace comterm;
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const std::optional<std::int32_t> parsed = ParseInteger(text);
  Require(StrToIntDef(text, -7) == parsed.value_or(-7));
  bool raised = false;
  try {
    Require(StrToInt(text) == *parsed);
  } catch (const EConvertError&) {
    raised = true;
  }
  Require(raised == !parsed.has_value());
  if (parsed) Require(ParseInteger(std::to_string(*parsed)) == parsed);
  return 0;
}
