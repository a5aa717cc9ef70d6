/*
 * Builds the platform CommApi by wrapping the Win32 implementation in LoopbackComm, which is given
 * Windows error codes for invalid handles and parameters, aborted and incomplete I/O, and busy
 * devices.
 */
#include "runtime/win32/windows_api.h"

#include <memory>

#include "serial/comm_api.h"
#include "serial/comm_loop.h"
#include "serial/comm_win32.h"

namespace comterm {

std::unique_ptr<CommApi> CreatePlatformComm() {
  const LoopErrorCodes codes{ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER, ERROR_OPERATION_ABORTED,
                             ERROR_IO_INCOMPLETE, ERROR_BUSY};
  return std::make_unique<LoopbackComm>(CreateWin32Comm(), codes);
}

}  // namespace comterm
