// The commands that change what the session shows: hex, timestamps, echo, the screen, and
// the window's size told to the line.
#pragma once

#include <string>

#include "app/session_commands.h"

namespace comterm {

/// `h`: hex display on or off.
std::string ToggleHex(SessionContext& session);
/// `t`: timestamps on (the format given, else time) or off.
std::string ToggleTimestamps(SessionContext& session);
/// `e`: local echo on or off.
std::string ToggleEcho(SessionContext& session);
/// `c`: blanks the window's cells and puts the cursor in its top-left cell.
std::string ClearScreen(SessionContext& session);
/// `w`: types "stty rows R cols C" and Enter, R and C the window's size.
std::string TypeWindowSize(SessionContext& session);

}  // namespace comterm
