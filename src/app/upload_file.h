// The file a transfer sends, read whole before anything goes on the line, and the
// protocol names the command line takes.
#pragma once

#include <string>
#include <string_view>

#include "transfer/file_sender.h"

namespace comterm {

/// The bytes of the file at `path`; raises Exception "Cannot read file \"<path>\":
/// <system text>" when it cannot be opened or read, so that a transfer is refused before
/// it begins.
std::string ReadFileToSend(const std::string& path);

/// The protocol named by `name` (xmodem, xmodem-1k, ymodem); raises EConvertError for any
/// other name.
TransferProtocol ParseTransferProtocol(std::string_view name);

/// The protocol's name as the user knows it: "XMODEM", "XMODEM-1K", "YMODEM".
std::string_view TransferProtocolName(TransferProtocol protocol);

}  // namespace comterm
