/*
 * Reads a console pty's master end into a screen buffer the caller keeps until some text shows up,
 * replying to the cursor position question whenever one arrives along the way.
 */
#include "harness/console_reader.h"

#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace comterm::testing {
namespace {

constexpr char kCursorQuestion[] = "\x1b[6n";
constexpr char kCursorAnswer[] = "\x1b[1;1R";

}  // namespace

bool ReadConsoleUntil(int console, std::string& screen, const std::string& text,
                      std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (screen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{console, POLLIN, 0};
    // Each poll waits at most 20 ms, so the deadline is checked at least that often even when
    // nothing arrives.
    if (poll(&p, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(console, buffer, sizeof buffer);
    if (n <= 0) break;
    screen.append(buffer, static_cast<std::size_t>(n));
    if (const auto at = screen.find(kCursorQuestion); at != std::string::npos) {
      // The question is cut out of `screen` before the reply goes back, so later searches for
      // `text` never see it.
      screen.erase(at, sizeof kCursorQuestion - 1);
      if (write(console, kCursorAnswer, sizeof kCursorAnswer - 1) !=
          static_cast<ssize_t>(sizeof kCursorAnswer - 1)) {
        throw std::runtime_error("write to the console failed");
      }
    }
  }
  // This is checked again after the loop, because the loop also ends on a read error or end of
  // file.
  return screen.find(text) != std::string::npos;
}

}  // namespace comterm::testing
