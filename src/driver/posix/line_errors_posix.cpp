/*
 * Turns the Linux driver's TIOCGICOUNT counters of receive errors and breaks into ClearCommError
 * flags by comparing two snapshots; other systems report no counters. A caller keeps an earlier
 * LineCounts and passes it with a fresh one to LineErrorFlags.
 */
#include "driver/posix/line_errors_posix.h"

#include <sys/ioctl.h>

#include "driver/comm_api.h"

#if defined(__linux__)
#include <linux/serial.h>
#endif

namespace comterm {

#if defined(__linux__)
bool ReadLineCounts(int fd, LineCounts* counts) {
  serial_icounter_struct raw{};
  if (ioctl(fd, TIOCGICOUNT, &raw) != 0) return false;
  counts->frame = static_cast<std::uint32_t>(raw.frame);
  counts->overrun = static_cast<std::uint32_t>(raw.overrun);
  counts->parity = static_cast<std::uint32_t>(raw.parity);
  counts->brk = static_cast<std::uint32_t>(raw.brk);
  counts->buffer_overrun = static_cast<std::uint32_t>(raw.buf_overrun);
  return true;
}
#else
// Leaves `counts` untouched.
bool ReadLineCounts(int, LineCounts*) {
  return false;
}
#endif

// Example: frame going from 3 to 5 sets only kCeFrame, and a wrap from 4294967295 to 0 still
// counts as a change.
std::uint32_t LineErrorFlags(const LineCounts& before, const LineCounts& now) {
  // The counters only grow, but wrap: any change means new errors of that kind.
  std::uint32_t flags = 0;
  if (now.frame != before.frame) flags |= kCeFrame;
  if (now.overrun != before.overrun) flags |= kCeOverrun;
  if (now.parity != before.parity) flags |= kCeRxParity;
  if (now.brk != before.brk) flags |= kCeBreak;
  if (now.buffer_overrun != before.buffer_overrun) flags |= kCeRxOver;
  return flags;
}

}  // namespace comterm
