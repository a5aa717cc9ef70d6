#include "runtime/win32/windows_api.h"

#include <algorithm>
#include <cstring>

#include "driver/com_port_rows.h"
#include "driver/port_list.h"
#include "driver/win32/com_ports_win32.h"

namespace comterm {
namespace {

// Every DOS device name, as QueryDosDeviceA lists them: zero-terminated names, the list
// ended by a second zero. The buffer grows until the list fits.
std::vector<std::string> DosDeviceNames() {
  std::vector<char> buffer(16384);
  for (;;) {
    const DWORD length =
        ::QueryDosDeviceA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length != 0) {
      buffer.resize(length);
      break;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() > (1u << 24)) return {};
    buffer.resize(buffer.size() * 2);
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at < buffer.size() && buffer[at] != '\0';) {
    const std::string name(buffer.data() + at);
    names.push_back(name);
    at += name.size() + 1;
  }
  return names;
}

// "COM" and a number from 1, in either case.
bool IsComName(const std::string& name) {
  return name.size() >= 4 && _strnicmp(name.c_str(), "COM", 3) == 0 &&
         name.find_first_not_of("0123456789", 3) == std::string::npos && name[3] != '0';
}

std::string TargetOf(const std::string& name) {
  char target[1024] = {};
  if (::QueryDosDeviceA(name.c_str(), target, sizeof target) == 0) return "";
  return target;
}

bool Listed(const std::vector<ComPortIds>& ports, const std::string& name) {
  return std::any_of(ports.begin(), ports.end(), [&](const ComPortIds& port) {
    return _stricmp(port.name.c_str(), name.c_str()) == 0;
  });
}

}  // namespace

// The ports of the device list, and the COM names only QueryDosDevice knows (a port
// linked by hand, or one a driver registers outside the Ports class) with the device
// each stands for in place of a friendly name.
std::vector<std::string> ListSerialPorts() {
  std::vector<ComPortIds> ports = SetupApiComPorts();
  for (const std::string& name : DosDeviceNames()) {
    if (!IsComName(name) || Listed(ports, name)) continue;
    ports.push_back(ComPortIds{name, TargetOf(name), {}, {}});
  }
  return ComPortRows(std::move(ports));
}

}  // namespace comterm
