// The terminal's process-wide settings.
#include "app/terminal_settings.h"

namespace comterm {

TerminalSettings Settings;

}  // namespace comterm
