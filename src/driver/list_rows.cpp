/*
 * Makes the fields of port lists printable and lays them out. ListField replaces control bytes.
 * AlignedRows trims trailing unknown fields, measures each column's widest field over all rows,
 * then pads every field but a row's last to that width.
 */
#include "driver/list_rows.h"

#include <algorithm>
#include <cstddef>

namespace comterm {

std::string ListField(std::string text) {
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
  return text.empty() ? kUnknownField : text;
}

std::vector<std::string> AlignedRows(std::vector<std::vector<std::string>> table) {
  // A row made only of unknown fields keeps its first one, so it still prints.
  std::vector<std::size_t> widths;
  for (auto& fields : table) {
    while (fields.size() > 1 && fields.back() == kUnknownField) fields.pop_back();
    if (widths.size() < fields.size()) widths.resize(fields.size());
    for (std::size_t column = 0; column < fields.size(); ++column) {
      widths[column] = std::max(widths[column], fields[column].size());
    }
  }
  std::vector<std::string> rows;
  for (const auto& fields : table) {
    std::string row;
    for (std::size_t column = 0; column < fields.size(); ++column) {
      if (column > 0) row.append(2, ' ');
      row += fields[column];
      // A row's last field is never padded, so no row ends in spaces: widths {4,2} turn {"ab","c"}
      // into "ab    c".
      if (column + 1 < fields.size()) row.append(widths[column] - fields[column].size(), ' ');
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace comterm
