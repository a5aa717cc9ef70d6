// LD_PRELOAD aid for running the Windows build under wine with COM ports on
// pseudo-terminals, making a pty behave as a serial port does in the two ways the program
// relies on:
// - A pty has no modem lines, so TIOCMGET and its siblings fail; wine then cancels every
//   pending WaitCommEvent after a millisecond or two, and a 100 ms receive wait no longer
//   waits. The four modem-line requests are answered here when the real call fails on a
//   terminal: DTR and RTS keep what was last set, CTS, DSR and DCD read as on.
// - A pty carries written bytes to its master at once, yet flushing its output queue
//   (wine's PurgeComm with PURGE_TXCLEAR) takes back what the master has not read yet. On a
//   port, bytes already drained onto the line are gone from the queue, so an output flush
//   on a pty is dropped here and an input flush kept.
// A 32-bit wine built with 64-bit time (Debian 12's) calls __ioctl_time64 instead of
// ioctl, so both are answered. The first answered modem-line request creates the file
// named by COMTERM_MODEM_REPORT, so the suite can tell that the lines were answered.
// With COMTERM_PTY_LINE_LOG naming a file, the line requests a test looks for are logged
// there, one per line: "lines DTR=d RTS=r" after each modem-line change, "break on",
// "break off" and "break" (tcsendbreak), and "write DTR=d RTS=r" for each write to the
// terminal whose lines were driven, so a test sees the levels before the first byte.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

typedef int (*ioctl_fn)(int, unsigned long, ...);

// The lines the program drives; one set per process is enough for one port per test.
static int driven_lines = TIOCM_DTR | TIOCM_RTS;
static int reported;

static ioctl_fn next_named(const char* name) {
  return (ioctl_fn)dlsym(RTLD_NEXT, name);
}

static void report_answered(void) {
  if (reported) return;
  reported = 1;
  const char* path = getenv("COMTERM_MODEM_REPORT");
  if (!path) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

typedef ssize_t (*write_fn)(int, const void*, size_t);

static write_fn real_write(void) {
  static write_fn next;
  if (!next) next = (write_fn)dlsym(RTLD_NEXT, "write");
  return next;
}

// The terminal whose lines were last driven; its writes are logged.
static int line_fd = -1;

static void log_event(const char* event) {
  static int log_fd = -2;
  if (log_fd == -2) {
    const char* path = getenv("COMTERM_PTY_LINE_LOG");
    log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }
  if (log_fd < 0) return;
  char text[64];
  const int n = snprintf(text, sizeof text, "%s DTR=%d RTS=%d\n", event,
                         (driven_lines & TIOCM_DTR) != 0, (driven_lines & TIOCM_RTS) != 0);
  real_write()(log_fd, text, (size_t)n);
}

static void log_break(unsigned long request) {
  if (request == TIOCSBRK) log_event("break on");
  if (request == TIOCCBRK) log_event("break off");
  if (request == TCSBRK || request == TCSBRKP) log_event("break");
}

ssize_t write(int fd, const void* bytes, size_t count) {
  if (fd == line_fd && count > 0) log_event("write");
  return real_write()(fd, bytes, count);
}

static int is_modem_request(unsigned long request) {
  return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

// Applies one modem-line request to the emulated lines; `bits` points at the caller's int.
static int emulate(unsigned long request, int* bits) {
  const int driven_mask = TIOCM_DTR | TIOCM_RTS;
  if (request == TIOCMGET) {
    *bits = driven_lines | TIOCM_CTS | TIOCM_DSR | TIOCM_CD;
  } else if (request == TIOCMSET) {
    driven_lines = *bits & driven_mask;
  } else if (request == TIOCMBIS) {
    driven_lines |= *bits & driven_mask;
  } else {
    driven_lines &= ~(*bits & driven_mask);
  }
  return 0;
}

// The real call through `next`, then the emulation where a modem-line request failed.
static int answer(ioctl_fn next, int fd, unsigned long request, void* argument) {
  int saved_errno = errno;
  int result = next(fd, request, argument);
  if (result == 0) log_break(request);
  if (result == 0 || !is_modem_request(request) || argument == NULL || !isatty(fd)) {
    return result;
  }
  errno = saved_errno;
  report_answered();
  result = emulate(request, (int*)argument);
  if (request != TIOCMGET) {
    line_fd = fd;
    log_event("lines");
  }
  return result;
}

int ioctl(int fd, unsigned long request, ...) {
  static ioctl_fn next;
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (!next) next = next_named("ioctl");
  return answer(next, fd, request, argument);
}

// Exists only in 32-bit C libraries; where it does not, nothing calls this one.
int __ioctl_time64(int fd, unsigned long request, ...) {
  static ioctl_fn next;
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (!next) next = next_named("__ioctl_time64");
  if (!next) next = next_named("ioctl");
  return answer(next, fd, request, argument);
}

typedef int (*tcflush_fn)(int, int);

int tcflush(int fd, int queue) {
  static tcflush_fn next;
  if (!next) next = (tcflush_fn)dlsym(RTLD_NEXT, "tcflush");
  if (isatty(fd) && queue == TCOFLUSH) return 0;
  if (isatty(fd) && queue == TCIOFLUSH) queue = TCIFLUSH;
  return next(fd, queue);
}
