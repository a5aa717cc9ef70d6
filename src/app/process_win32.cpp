#include "runtime/win32/windows_api.h"

#include "app/process_api.h"

namespace comterm {

std::vector<std::string> PlatformArguments(int, char**) {
  return SplitCommandLine(GetCommandLineA());
}

// Windows handles carry no fixed numbers a later handle could take over; a missing
// standard handle is the console backends' concern.
void OpenClosedStandardStreams() {}

std::string PlatformExecutablePath() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

}  // namespace comterm
