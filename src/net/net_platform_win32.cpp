/*
 * Wraps a platform CommApi in NetworkComm, giving it the Windows error codes to report with.
 */
#include "runtime/win32/windows_api.h"

#include <memory>
#include <utility>

#include "net/net_comm.h"

namespace comterm {

std::unique_ptr<CommApi> CreateNetworkComm(std::unique_ptr<CommApi> platform) {
  // These initialize NetErrorCodes by position, so their order must follow its field order.
  const NetErrorCodes codes{ERROR_INVALID_HANDLE,    ERROR_INVALID_PARAMETER, ERROR_INVALID_NAME,
                            ERROR_OPERATION_ABORTED, ERROR_IO_INCOMPLETE,     ERROR_BUSY,
                            ERROR_SEM_TIMEOUT};
  return std::make_unique<NetworkComm>(std::move(platform), codes);
}

}  // namespace comterm
