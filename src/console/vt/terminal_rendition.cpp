/*
 * ComposeSgr walks an SGR field list, taking each field with the ':'-joined fields after it as one
 * group. It applies colours and listed attributes to a copy of the rendition and commits the copy
 * only if no colour was malformed. The codes it keeps are rebuilt through AppendNumber and
 * AppendColour, and SgrOf uses the same helpers to write a whole rendition after a reset.
 */
#include "console/vt/terminal_rendition.h"

#include <optional>

#include "console/vt/terminal_decimal.h"

namespace comterm {
namespace {

void AppendNumber(std::string& out, unsigned value) {
  // The separator goes only between codes, so SgrOf's leading "0" is followed by ';'.
  if (!out.empty()) out += ';';
  AppendDecimal(out, value);
}

// `extended` is 38 for the foreground, 48 for the background.
void AppendColour(std::string& out, unsigned extended, const TerminalColour& colour) {
  switch (colour.form) {
    case TerminalColour::Form::kDefault:
      // 39 or 49 restores the terminal's own colour.
      return AppendNumber(out, extended + 1);
    case TerminalColour::Form::kBasic:
      return AppendNumber(out, colour.code);
    case TerminalColour::Form::kIndexed:
      AppendNumber(out, extended);
      AppendNumber(out, 5);
      return AppendNumber(out, colour.code);
    case TerminalColour::Form::kDirect:
      AppendNumber(out, extended);
      AppendNumber(out, 2);
      AppendNumber(out, colour.red);
      AppendNumber(out, colour.green);
      return AppendNumber(out, colour.blue);
  }
}

bool IsByte(const TerminalParam& p) {
  return p.value <= 255;
}

std::optional<TerminalColour> Indexed(const TerminalParam& index) {
  if (!IsByte(index)) return std::nullopt;
  return TerminalColour{TerminalColour::Form::kIndexed, static_cast<std::uint8_t>(index.value)};
}

std::optional<TerminalColour> Direct(std::span<const TerminalParam> rgb) {
  for (const TerminalParam& p : rgb) {
    if (!IsByte(p)) return std::nullopt;
  }
  // Every caller passes exactly three components.
  return TerminalColour{TerminalColour::Form::kDirect, 0, static_cast<std::uint8_t>(rgb[0].value),
                        static_cast<std::uint8_t>(rgb[1].value),
                        static_cast<std::uint8_t>(rgb[2].value)};
}

// 38:5:n, 38:2:r:g:b and 38:2:space:r:g:b (the colour space id, often empty, is ignored).
std::optional<TerminalColour> ColonColour(std::span<const TerminalParam> sub) {
  // `sub` holds the fields after 38 or 48: 38:5:n gives {5, n}, while 38:2::r:g:b has five fields,
  // with the empty colour space second.
  if (sub.size() == 2 && sub[0].value == 5) return Indexed(sub[1]);
  if (sub.size() == 4 && sub[0].value == 2) return Direct(sub.subspan(1));
  if (sub.size() == 5 && sub[0].value == 2) return Direct(sub.subspan(2));
  return std::nullopt;
}

// 38;5;n and 38;2;r;g;b; `used` gets the number of fields after the 38.
std::optional<TerminalColour> SemicolonColour(std::span<const TerminalParam> rest,
                                              std::size_t& used) {
  // `want` counts the selector too: 38;5;n needs 2 fields after the 38 and 38;2;r;g;b needs 4;
  // fewer makes the sequence malformed.
  const std::size_t want = rest.empty() ? 0 : rest[0].value == 5 ? 2 : rest[0].value == 2 ? 4 : 0;
  if (want == 0 || rest.size() < want) return std::nullopt;
  for (std::size_t i = 1; i < want; ++i) {
    // A mixed form such as 38;5:1 is refused.
    if (rest[i].sub) return std::nullopt;
  }
  used = want;
  return want == 2 ? Indexed(rest[1]) : Direct(rest.subspan(1, 3));
}

bool BasicColour(unsigned code, TerminalRendition& r) {
  const bool foreground = (code >= 30 && code <= 37) || (code >= 90 && code <= 97);
  const bool background = (code >= 40 && code <= 47) || (code >= 100 && code <= 107);
  if (!foreground && !background) return false;
  TerminalColour& colour = foreground ? r.foreground : r.background;
  // Every basic code is at most 107, so it fits the byte.
  colour = TerminalColour{TerminalColour::Form::kBasic, static_cast<std::uint8_t>(code)};
  return true;
}

// Applies one listed attribute code; false for codes not on the list.
bool ApplyAttribute(unsigned code, TerminalRendition& r) {
  switch (code) {
    case 0:
      // SGR 0 clears colours as well as attributes.
      r = TerminalRendition{};
      return true;
    case 1:
      r.bold = true;
      return true;
    case 2:
      r.dim = true;
      return true;
    case 3:
      r.italic = true;
      return true;
    case 4:
      // Underline keeps its code, 4 or 21, so SgrOf can write back the same kind.
      r.underline = 4;
      return true;
    case 5:
      r.blink = true;
      return true;
    case 7:
      r.reverse = true;
      return true;
    case 8:
      r.hidden = true;
      return true;
    case 9:
      r.strike = true;
      return true;
    case 21:
      r.underline = 21;
      return true;
    case 22:
      r.bold = r.dim = false;
      return true;
    case 23:
      r.italic = false;
      return true;
    case 24:
      r.underline = 0;
      return true;
    case 25:
      r.blink = false;
      return true;
    case 27:
      r.reverse = false;
      return true;
    case 28:
      r.hidden = false;
      return true;
    case 29:
      r.strike = false;
      return true;
    case 39:
      r.foreground = {};
      return true;
    case 49:
      r.background = {};
      return true;
    default:
      return BasicColour(code, r);
  }
}

}  // namespace

std::optional<std::string> ComposeSgr(std::span<const TerminalParam> params,
                                      TerminalRendition& rendition) {
  static constexpr TerminalParam kReset[] = {{}};
  // No fields means reset: CSI m is read as one 0 field and composes to "0".
  if (params.empty()) params = kReset;
  // Working on a copy lets a malformed colour leave `rendition` as it was.
  TerminalRendition r = rendition;
  std::string out;
  std::size_t i = 0;
  while (i < params.size()) {
    const unsigned code = params[i].value;
    // E.g. the fields 1;4:3;31 form the groups {1}, {4,3} and {31}.
    std::size_t group_end = i + 1;
    while (group_end < params.size() && params[group_end].sub) ++group_end;
    const bool has_sub = group_end > i + 1;
    if (code == 38 || code == 48) {
      std::size_t used = 0;
      const std::optional<TerminalColour> colour =
          has_sub ? ColonColour(params.subspan(i + 1, group_end - i - 1))
                  : SemicolonColour(params.subspan(i + 1), used);
      if (!colour) return std::nullopt;
      (code == 38 ? r.foreground : r.background) = *colour;
      AppendColour(out, code, *colour);
      // The colon form used its whole group; the semicolon form used `used` fields after the code.
      i = has_sub ? group_end : i + 1 + used;
      continue;
    }
    // Attributes with sub-parameters (4:3 curly underline and the like) are not listed.
    if (!has_sub && ApplyAttribute(code, r)) AppendNumber(out, code);
    i = group_end;
  }
  rendition = r;
  return out;
}

std::string SgrOf(const TerminalRendition& r) {
  // Starting from 0 makes the result independent of the terminal's state: bold with foreground 31
  // gives ESC [ 0;1;31 m.
  std::string codes = "0";
  const std::pair<bool, unsigned> flags[] = {
      {r.bold, 1},  {r.dim, 2},     {r.italic, 3}, {r.underline != 0, r.underline},
      {r.blink, 5}, {r.reverse, 7}, {r.hidden, 8}, {r.strike, 9}};
  for (const auto& [on, code] : flags) {
    if (on) AppendNumber(codes, code);
  }
  if (r.foreground.form != TerminalColour::Form::kDefault) AppendColour(codes, 38, r.foreground);
  if (r.background.form != TerminalColour::Form::kDefault) AppendColour(codes, 48, r.background);
  return "\x1b[" + codes + "m";
}

}  // namespace comterm
