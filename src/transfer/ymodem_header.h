// YMODEM's block 0: the name and size of the file that follows, or the end of the batch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace comterm {

/// The file name of `path` without its folders; both '/' and '\\' separate folders, so a
/// path typed in either style sends the same name.
std::string_view PathBaseName(std::string_view path);

/// The payload of block 0 for a file: its base name, NUL, its size in decimal. The receiver
/// learns the exact size from it and drops the padding of the last block.
std::string YmodemHeaderPayload(std::string_view path, std::uint64_t size);

}  // namespace comterm
