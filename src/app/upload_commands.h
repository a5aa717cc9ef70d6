// The commands that send a file: the path typed on a prompt row, the transfer handed to
// the session's upload.
#pragma once

#include <string>

#include "app/session_commands.h"

namespace comterm {

/// `x`: sends a file with XMODEM-1K, or with 128-byte XMODEM blocks when --protocol=xmodem
/// was given.
std::string SendWithXmodem(SessionContext& session);
/// `y`: sends a file with YMODEM.
std::string SendWithYmodem(SessionContext& session);

}  // namespace comterm
