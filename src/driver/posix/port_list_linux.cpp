/*
 * Lists the serial ports under SysfsRoot as aligned text rows.
 */
#include "driver/port_list.h"
#include "driver/posix/sysfs_ports.h"

namespace comterm {

std::vector<std::string> ListSerialPorts() {
  return PortListRows(SysfsSerialPorts(SysfsRoot()));
}

}  // namespace comterm
