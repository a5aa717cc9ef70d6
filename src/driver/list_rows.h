// What the port lists of every platform share: a device's own texts shown safely, and
// fields laid out in aligned columns.
#pragma once

#include <string>
#include <vector>

namespace comterm {

/// Stands for a field that is not known.
inline constexpr const char* kUnknownField = "-";

/// A device's own text as a field: control bytes become "?" (shown, never obeyed); an
/// empty text is kUnknownField.
std::string ListField(std::string text);

/// One row per entry of `table`, its fields two spaces apart and padded to the widest
/// field of their column; unknown fields at the end of a row are left out.
std::vector<std::string> AlignedRows(std::vector<std::vector<std::string>> table);

}  // namespace comterm
