// Copies between our driver records and the Windows ones.
#pragma once

#include "runtime/win32/windows_api.h"

#include "driver/comm_api.h"

namespace comterm {

/// The Windows DCB of `dcb`, bit field by bit field.
DCB ToWindowsDcb(const Dcb& dcb);

/// Our Dcb of the Windows `dcb`.
Dcb FromWindowsDcb(const DCB& dcb);

/// The Windows COMMTIMEOUTS of `timeouts`.
COMMTIMEOUTS ToWindowsTimeouts(const CommTimeouts& timeouts);

/// Our ComStat of the Windows `stat`, its hold flags packed as in the Windows record.
ComStat FromWindowsComStat(const COMSTAT& stat);

}  // namespace comterm
