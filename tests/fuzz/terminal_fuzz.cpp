// Arbitrary line bytes through terminal mode's parser and composer: what comes out must
// parse, with the same parser, into listed characters, controls and sequences only; it
// must end outside any sequence; composing it again must give it back unchanged; and cutting
// the input anywhere must not change it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/vt/terminal_filter.h"
#include "console/vt/terminal_parser.h"

namespace comterm {
namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

bool In(std::string_view set, char c) {
  return set.find(c) != std::string_view::npos;
}

// Any parameter marked sub makes the whole sequence unlisted.
bool NoSub(std::span<const TerminalParam> params) {
  return std::none_of(params.begin(), params.end(), [](const TerminalParam& p) { return p.sub; });
}

bool ListedSgr(std::span<const TerminalParam> p) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    const unsigned v = p[i].value;
    // 38 and 48 need a selector: 5 takes one value after it (want 2), 2 takes three (want 4). For
    // 38;5;200, want is 2 and p[2] must be at most 255.
    if (v == 38 || v == 48) {
      const std::size_t want = i + 1 < p.size() && p[i + 1].value == 5   ? 2
                               : i + 1 < p.size() && p[i + 1].value == 2 ? 4
                                                                         : 0;
      // For 38;2;1;2 (four values) i + 4 is 4, not below the size, so it fails; 38;2;1;2;3 passes.
      if (want == 0 || i + want >= p.size()) return false;
      // k starts at 2, so the selector itself is not range-checked, only the values after it.
      for (std::size_t k = 2; k <= want; ++k) {
        if (p[i + k].value > 255) return false;
      }
      // With the loop's ++i this steps past the whole color group.
      i += want;
      continue;
    }
    // Codes such as 6, 26 and 50 and up are unlisted.
    const bool listed = v <= 5 || (v >= 7 && v <= 9) || (v >= 21 && v <= 25) ||
                        (v >= 27 && v <= 37) || (v >= 39 && v <= 47) || v == 49 ||
                        (v >= 90 && v <= 97) || (v >= 100 && v <= 107);
    if (!listed) return false;
  }
  return true;
}

bool ListedPrivateMode(unsigned mode) {
  constexpr unsigned kModes[] = {1, 6, 7, 12, 25, 47, 1047, 1048, 1049, 2004};
  return std::find(std::begin(kModes), std::end(kModes), mode) != std::end(kModes);
}

bool ListedCsi(const TerminalCsi& csi) {
  const auto& p = csi.params;
  // Any intermediate byte rules out every CSI.
  if (!csi.intermediates.empty() || !NoSub(p)) return false;
  if (csi.private_marker == '?') {
    return In("hl", csi.final) && !p.empty() &&
           std::all_of(p.begin(), p.end(),
                       [](const TerminalParam& m) { return ListedPrivateMode(m.value); });
  }
  if (csi.private_marker == '>') return csi.final == 'c' && p.empty();
  if (csi.private_marker != 0) return false;
  // These finals take at most one parameter.
  if (In("ABCDEFGd`@PLMXST", csi.final)) return p.size() <= 1;
  if (In("Hfr", csi.final)) return p.size() <= 2;
  // Erase finals take no parameter or one of 0, 1 or 2.
  if (In("JK", csi.final)) return p.size() <= 1 && (p.empty() || p[0].value <= 2);
  // Non-private h and l pass only with the single parameter 4.
  if (In("hl", csi.final)) return p.size() == 1 && p[0].value == 4;
  // n passes only as a status request with 5 or 6.
  if (csi.final == 'n') return p.size() == 1 && (p[0].value == 5 || p[0].value == 6);
  if (csi.final == 'c') return p.empty();
  if (csi.final == 'm') return !p.empty() && ListedSgr(p);
  return false;
}

// Aborts on anything the composer must never emit.
class AllowList final : public TerminalSink {
 public:
  void PrintRun(std::string_view ascii) override {
    // Runs hold printable ASCII only, 0x20 to 0x7E.
    for (char c : ascii) Require(c >= 0x20 && c < 0x7F);
  }
  void Print(char32_t c) override {
    // Wider characters start at 0xA0, which keeps out the C1 range, and exclude surrogates.
    Require(c >= 0xA0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
  }
  // Only the controls 0x07 through 0x0F (BEL to SI) may be emitted.
  void Execute(std::uint8_t control) override { Require(control >= 0x07 && control <= 0x0F); }
  void EscDispatch(std::string_view intermediates, char final) override {
    // No intermediates allows the listed finals; otherwise exactly one '(' or ')' with final '0'
    // or 'B'.
    if (intermediates.empty()) return Require(In("78DEM=>", final));
    Require(intermediates.size() == 1 && In("()", intermediates[0]) && In("0B", final));
  }
  void CsiDispatch(const TerminalCsi& csi) override { Require(ListedCsi(csi)); }
};

}  // namespace
}  // namespace comterm

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace comterm;
  if (size == 0) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  // cut runs from 0 to in.size(), so either piece may be empty; with 10 bytes of input and data[0]
  // = 25, cut is 25 % 11 = 3.
  const std::size_t cut = in.empty() ? 0 : data[0] % (in.size() + 1);

  TerminalFilter whole(TerminalQueries::kPassToTerminal);
  const std::string out(whole.Feed(in));

  TerminalFilter split(TerminalQueries::kPassToTerminal);
  std::string split_out(split.Feed(in.substr(0, cut)));
  split_out += split.Feed(in.substr(cut));
  Require(split_out == out);
  // Besides the output, the split filter's line state must match the whole one's.
  Require(split.Line() == whole.Line());

  TerminalParser reparser;
  AllowList allow;
  reparser.Feed(out, allow);
  // Idle here means the composer's output ended outside any sequence.
  Require(reparser.Idle());

  TerminalFilter again(TerminalQueries::kPassToTerminal);
  // Output must be a fixed point: composing it again changes nothing.
  Require(again.Feed(out) == out);
  return 0;
}
