/*
 * Builds the POSIX driver: a PosixComm behind a DeviceRouter, given errno values as its error
 * codes.
 */
#include <cerrno>
#include <memory>

#include "driver/comm_api.h"
#include "driver/device_router.h"
#include "driver/posix/comm_posix.h"

namespace comterm {

std::unique_ptr<CommApi> CreatePlatformComm() {
  const DriverErrorCodes codes{EINVAL, EINVAL, ECANCELED, EINPROGRESS, EBUSY, ETIMEDOUT, ENOTSUP};
  return std::make_unique<DeviceRouter>(std::make_unique<PosixComm>(), codes);
}

}  // namespace comterm
