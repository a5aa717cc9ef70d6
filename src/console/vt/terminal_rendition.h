// The rendition (SGR attributes and colours) the line has set in the user's terminal, and
// how an SGR sequence from the line is re-composed from the listed attributes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "console/vt/terminal_parser.h"

namespace comterm {

/// A colour in the form the line chose: a 16-colour code stays one, so the user's palette
/// applies; 256-colour and direct colours keep their values.
struct TerminalColour {
  /// How the colour was given.
  enum class Form : std::uint8_t { kDefault, kBasic, kIndexed, kDirect };
  /// The form; kDefault is the terminal's own colour.
  Form form = Form::kDefault;
  /// kBasic: the SGR code itself (30-37, 90-97, 40-47, 100-107); kIndexed: the index.
  std::uint8_t code = 0;
  /// kDirect: the components.
  std::uint8_t red = 0, green = 0, blue = 0;
  /// Colours are equal when form and values are.
  bool operator==(const TerminalColour&) const = default;
};

/// The attributes SGR sets; the default value is the terminal's default rendition.
struct TerminalRendition {
  /// SGR 1 and 2, cleared together by 22.
  bool bold = false, dim = false;
  /// SGR 3, 5, 7, 8 and 9, each cleared by its code plus 20.
  bool italic = false, blink = false, reverse = false, hidden = false, strike = false;
  /// 0 (none), 4 (underline) or 21 (double underline), as the line chose.
  std::uint8_t underline = 0;
  /// Foreground (SGR 30-39, 90-97) and background (SGR 40-49, 100-107).
  TerminalColour foreground, background;
  /// Renditions are equal when every attribute is.
  bool operator==(const TerminalRendition&) const = default;
  /// True for the terminal's default rendition.
  bool IsDefault() const { return *this == TerminalRendition{}; }
};

/// Reads the fields of an SGR sequence, applies the listed attributes to `rendition` and
/// returns their codes (';'-separated, without CSI and 'm'; empty when none was listed).
/// Unknown attributes are left out; a malformed 38/48 colour makes the whole sequence
/// malformed: then nothing is returned and `rendition` does not change. Direct and indexed
/// colours are re-composed in the ';' form, which more terminals read than the ':' form.
std::optional<std::string> ComposeSgr(std::span<const TerminalParam> params,
                                      TerminalRendition& rendition);

/// The SGR sequence (CSI 0;...m) that sets `rendition` whatever the terminal had before.
std::string SgrOf(const TerminalRendition& rendition);

}  // namespace comterm
