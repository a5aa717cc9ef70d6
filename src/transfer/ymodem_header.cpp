/*
 * Builds YMODEM block 0's payload from the path's base name and the file size.
 */
#include "transfer/ymodem_header.h"

namespace comterm {

std::string_view PathBaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string YmodemHeaderPayload(std::string_view path, std::uint64_t size) {
  std::string payload(PathBaseName(path));
  // NUL ends the name: "a.txt", 42 give "a.txt\0" "42".
  payload += '\0';
  payload += std::to_string(size);
  return payload;
}

}  // namespace comterm
