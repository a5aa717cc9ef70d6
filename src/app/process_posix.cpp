#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "app/process_api.h"

namespace comterm {

std::vector<std::string> PlatformArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// As daemons do: descriptors are handed out lowest first, so the null device opened while
// 0, 1 or 2 is free lands exactly there.
void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDWR);
  }
}

std::string PlatformExecutablePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0) return std::string();
  return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace comterm
