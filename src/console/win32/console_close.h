// Console control events on Windows: Ctrl+C and Ctrl+Break are keys, and a console that
// closes (or a logoff or shutdown) ends the session the way Escape does.
#pragma once

namespace comterm {

/// Installs the console control handler; called once, by the console input backend. Ctrl+C and
/// Ctrl+Break no longer end the process (with processed input off Ctrl+C arrives as a key). A
/// close, logoff or shutdown queues an Escape press on the console input, so the relay ends and its
/// closing steps run, then holds the event until the process has ended (Windows gives it a few
/// seconds).
void InstallConsoleControlHandler();

}  // namespace comterm
