// The commands that drive the line: break, DTR and RTS, the modem lines and the baud rate.
#pragma once

#include <string>

#include "app/session_commands.h"

namespace comterm {

/// `b`: holds the line in break for 250 ms.
std::string SendLineBreak(SessionContext& session);
/// `d`: DTR to the other level.
std::string ToggleDtr(SessionContext& session);
/// `r`: RTS to the other level; refused while hardware flow control owns RTS.
std::string ToggleRts(SessionContext& session);
/// `D`: DTR inverted for the pulse length, then back.
std::string PulseDtr(SessionContext& session);
/// `R`: RTS inverted for the pulse length, then back; refused with hardware flow control.
std::string PulseRts(SessionContext& session);
/// `l`: "DTR=1 RTS=1 CTS=0 DSR=1 DCD=0 RI=0".
std::string ShowModemLines(SessionContext& session);
/// `B`: a prompt for the new baud rate, applied at once with the other settings unchanged;
/// a rate the device refuses keeps the old one.
std::string ChangeBaudRate(SessionContext& session);

}  // namespace comterm
