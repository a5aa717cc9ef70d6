/*
 * Chooses where sysfs and /dev are read; an unset or empty COMTERM_SYSFS_ROOT means "/".
 */
#include <cstdlib>

#include "driver/posix/sysfs_ports.h"

namespace comterm {

std::filesystem::path SysfsRoot() {
  const char* root = std::getenv("COMTERM_SYSFS_ROOT");
  return root != nullptr && *root != '\0' ? std::filesystem::path(root) : "/";
}

}  // namespace comterm
