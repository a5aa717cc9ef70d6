/*
 * Lists present Ports-class devices through SetupAPI. For each device that has a PortName, it
 * gathers the friendly name, hardware ids, and its own and its parent's instance ids into a
 * ComPortIds. The device list is destroyed by DeviceList's deleter when SetupApiComPorts returns.
 */
#include "runtime/win32/windows_api.h"

#include <cfgmgr32.h>
#include <setupapi.h>

#include <algorithm>
#include <memory>

#include "driver/win32/com_ports_win32.h"

namespace comterm {
namespace {

// GUID_DEVCLASS_PORTS: serial and parallel ports.
constexpr GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// Lets unique_ptr destroy the device info list on every return path.
struct DeviceListCloser {
  void operator()(void* list) const { ::SetupDiDestroyDeviceInfoList(list); }
};
using DeviceList = std::unique_ptr<void, DeviceListCloser>;

// The texts of a REG_SZ or REG_MULTI_SZ property; none when the device has not got it.
std::vector<std::string> Property(HDEVINFO list, SP_DEVINFO_DATA& device, DWORD property) {
  std::vector<char> buffer(1024);
  DWORD type = 0;
  DWORD size = 0;
  while (!::SetupDiGetDeviceRegistryPropertyA(list, &device, property, &type,
                                              reinterpret_cast<BYTE*>(buffer.data()),
                                              static_cast<DWORD>(buffer.size()), &size)) {
    // Only a too-small buffer with a larger reported size is retried. Any other failure, including
    // a missing property, gives no texts.
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= buffer.size()) return {};
    buffer.resize(size);
  }
  // Trimming to the reported size and appending a NUL ends the last text even when the stored data
  // lacks its terminator.
  buffer.resize(std::min<std::size_t>(size, buffer.size()));
  buffer.push_back('\0');
  std::vector<std::string> texts;
  for (std::size_t at = 0; at < buffer.size() && buffer[at] != '\0';) {
    texts.emplace_back(buffer.data() + at);
    at += texts.back().size() + 1;
    // REG_MULTI_SZ texts are read until an empty one; other types keep only the first text.
    if (type != REG_MULTI_SZ) break;
  }
  return texts;
}

// The "PortName" value of the device's key: "COM3"; empty for a port without one (LPT).
std::string PortName(HDEVINFO list, SP_DEVINFO_DATA& device) {
  const HKEY key = ::SetupDiOpenDevRegKey(list, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return "";
  char name[256] = {};
  // Asking for one byte less than the buffer keeps a zero at its end, since the stored value may
  // lack its NUL.
  DWORD size = sizeof name - 1;
  DWORD type = 0;
  const LONG result =
      ::RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  ::RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_SZ ? std::string(name) : "";
}

// The device's own instance id ("USB\VID_0403&PID_6001\A10K"), then its parent's.
std::vector<std::string> InstanceIds(HDEVINFO list, SP_DEVINFO_DATA& device) {
  std::vector<std::string> ids;
  // The buffer is reused for the parent's id. If the device's own id cannot be read, the list
  // holds only the parent's.
  char id[MAX_DEVICE_ID_LEN + 1] = {};
  if (::SetupDiGetDeviceInstanceIdA(list, &device, id, sizeof id, nullptr)) ids.emplace_back(id);
  DEVINST parent = 0;
  if (::CM_Get_Parent(&parent, device.DevInst, 0) == CR_SUCCESS &&
      ::CM_Get_Device_IDA(parent, id, sizeof id, 0) == CR_SUCCESS) {
    ids.emplace_back(id);
  }
  return ids;
}

}  // namespace

std::vector<ComPortIds> SetupApiComPorts() {
  const HDEVINFO handle = ::SetupDiGetClassDevsA(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const DeviceList list(handle);
  std::vector<ComPortIds> ports;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; ::SetupDiEnumDeviceInfo(list.get(), index, &device); ++index) {
    ComPortIds port;
    port.name = PortName(list.get(), device);
    // Devices without a port name, such as parallel ports, are skipped.
    if (port.name.empty()) continue;
    const std::vector<std::string> friendly = Property(list.get(), device, SPDRP_FRIENDLYNAME);
    if (!friendly.empty()) port.friendly_name = friendly.front();
    port.hardware_ids = Property(list.get(), device, SPDRP_HARDWAREID);
    port.instance_ids = InstanceIds(list.get(), device);
    ports.push_back(std::move(port));
  }
  return ports;
}

}  // namespace comterm
