/*
 * Builds the Windows driver: the Win32 calls wrapped in a DeviceRouter, which is given the Windows
 * error codes it should report, in the order of DriverErrorCodes' fields.
 */
#include "runtime/win32/windows_api.h"

#include <memory>

#include "driver/comm_api.h"
#include "driver/device_router.h"
#include "driver/win32/comm_win32.h"

namespace comterm {

std::unique_ptr<CommApi> CreatePlatformComm() {
  const DriverErrorCodes codes{ERROR_INVALID_PARAMETER, ERROR_INVALID_NAME, ERROR_OPERATION_ABORTED,
                               ERROR_IO_INCOMPLETE,     ERROR_BUSY,         ERROR_SEM_TIMEOUT,
                               ERROR_NOT_SUPPORTED};
  return std::make_unique<DeviceRouter>(CreateWin32Comm(), codes);
}

}  // namespace comterm
