// The server side of an RFC 2217 opening, as a test's own listener plays it.
#pragma once

#include <string>

namespace comterm::testing {

/// IAC DO COM-PORT-OPTION: the server agrees to the option.
inline const std::string kDoComPort = "\xFF\xFD\x2C";

/// The answers to the COM-PORT-OPTION requests that `pending` holds whole, each the
/// request with 100 added to its code (the value asked for is taken); the requests are
/// taken from `pending`, a request not yet whole is left in it.
std::string ComPortAnswers(std::string* pending);

}  // namespace comterm::testing
