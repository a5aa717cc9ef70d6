// Overlapped transfers and comm event waits: each is tried at once; what cannot finish
// is left pending, and later waits on the handle drive it (see comm_wait_posix.cpp).
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "driver/posix/comm_posix.h"

namespace comterm {
namespace {

// Moves only the part not yet done, starting at `data + done`, in the transfer's direction. The
// raw result of read or write goes back to the caller, so a short count, 0 or -1 with errno is
// left to Advance.
ssize_t Move(int fd, PendingTransfer* transfer) {
  char* at = transfer->data + transfer->done;
  const std::size_t left = transfer->length - transfer->done;
  return transfer->write ? write(fd, at, left) : read(fd, at, left);
}

}  // namespace

// Loops until the transfer ends or every byte has moved. A positive count adds to `done`. A read
// returning 0 marks the port hung up and ends with EIO. EAGAIN, or a write of 0, returns with the
// transfer still pending, so a later poll can call again. EINTR retries, and any other errno ends
// the transfer with that error.
void PosixComm::Advance(int fd, PendingTransfer* transfer) {
  while (!transfer->ended && transfer->done < transfer->length) {
    const ssize_t moved = Move(fd, transfer);
    if (moved > 0) {
      transfer->done += static_cast<std::uint32_t>(moved);
      // One read of a terminal takes all it has queued; a second would only meet EAGAIN.
      if (transfer->once) break;
    } else if (moved == 0 && !transfer->write) {
      // A non-blocking read of a terminal meets end of file only once it has hung up.
      if (const auto port = ports_.find(fd); port != ports_.end()) port->second.hung_up = true;
      EndTransfer(transfer, EIO);
    } else if (moved == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      return;
    } else if (errno != EINTR) {
      EndTransfer(transfer, errno);
    }
  }
  // Reached once every byte has moved or a `once` read has taken its first chunk; a transfer
  // already ended by an error keeps that error.
  if (!transfer->ended) EndTransfer(transfer, 0);
}

// Error 0 means success. Signalling the record's event is what lets a wait on that event wake.
void PosixComm::EndTransfer(PendingTransfer* transfer, int error) {
  transfer->ended = true;
  transfer->error = error;
  if (transfer->record != nullptr) Signal(transfer->record->hEvent);
}

// The byte count is reported even when the transfer failed; the result is true for error 0,
// otherwise whatever Fail returns for the stored errno.
bool PosixComm::Finish(const PendingTransfer& transfer, std::uint32_t* count) {
  if (count != nullptr) *count = transfer.done;
  return transfer.error == 0 || Fail(transfer.error);
}

// Only overlapped reads are taken, and only one per port at a time (EBUSY while one is pending).
// The read is tried at once. Otherwise a copy holding the caller's buffer pointer is stored in
// port->read, so that buffer must stay valid until GetOverlappedResult collects it.
bool PosixComm::ReadFile(CommHandle handle, void* buffer, std::uint32_t length,
                         std::uint32_t* count, Overlapped* overlapped) {
  PortState* port = Port(handle);
  if (port == nullptr) return false;
  if (overlapped == nullptr) return Fail(EINVAL);
  if (port->read && !port->read->ended) return Fail(EBUSY);
  PendingTransfer transfer{overlapped, static_cast<char*>(buffer), length};
  transfer.once = ReadsReturnAtOnce(port->timeouts);
  Advance(static_cast<int>(handle), &transfer);
  // Under timeouts for which ReadsReturnAtOnce holds, the call completes with whatever arrived,
  // possibly 0 bytes, even when Advance stopped on EAGAIN.
  if (transfer.ended || ReadsReturnAtOnce(port->timeouts)) return Finish(transfer, count);
  port->read = transfer;
  if (count != nullptr) *count = 0;
  return Fail(static_cast<int>(kErrorIoPending));
}

// Same shape as ReadFile but with no return-at-once case: a write ends only when all bytes went
// out or an error stopped it, so a partial write stays pending in port->write.
bool PosixComm::WriteFile(CommHandle handle, const void* buffer, std::uint32_t length,
                          std::uint32_t* count, Overlapped* overlapped) {
  PortState* port = Port(handle);
  if (port == nullptr) return false;
  if (overlapped == nullptr) return Fail(EINVAL);
  if (port->write && !port->write->ended) return Fail(EBUSY);
  // The buffer is only read from; the record is shared with reads.
  PendingTransfer transfer{overlapped, static_cast<char*>(const_cast<void*>(buffer)), length};
  transfer.write = true;
  Advance(static_cast<int>(handle), &transfer);
  if (transfer.ended) return Finish(transfer, count);
  port->write = transfer;
  if (count != nullptr) *count = 0;
  return Fail(static_cast<int>(kErrorIoPending));
}

// Looks for the record first in the comm event wait, then in the read and write slots. With
// `wait`, it blocks on the record's event until that operation ends; a read or write record with
// event 0 waits on the port handle instead. An ended operation is cleared from its slot, so asking
// again for the same record fails with EINVAL.
bool PosixComm::GetOverlappedResult(CommHandle handle, Overlapped* overlapped, std::uint32_t* count,
                                    bool wait) {
  PortState* port = Port(handle);
  if (port == nullptr) return false;
  if (port->comm_wait && port->comm_wait->record == overlapped) {
    if (!port->comm_wait->ended && wait) WaitForSingleObject(overlapped->hEvent, kInfinite);
    if (count != nullptr) *count = 0;
    if (!port->comm_wait->ended) return Fail(EINPROGRESS);
    port->comm_wait.reset();
    // On a port that has hung up, the finished comm wait reports EIO rather than success.
    return !port->hung_up || Fail(EIO);
  }
  for (std::optional<PendingTransfer>* slot : {&port->read, &port->write}) {
    if (!*slot || (*slot)->record != overlapped) continue;
    if (!(*slot)->ended && wait) {
      WaitForSingleObject(overlapped->hEvent != 0 ? overlapped->hEvent : handle, kInfinite);
    }
    // Copied before reset, because reset destroys the slot's value that Finish reads.
    const PendingTransfer transfer = **slot;
    if (!transfer.ended) {
      if (count != nullptr) *count = transfer.done;
      return Fail(EINPROGRESS);
    }
    slot->reset();
    return Finish(transfer, count);
  }
  return Fail(EINVAL);
}

// A mask of 0 is stored as given; WaitCommEvent then refuses to wait until a nonzero mask is set.
bool PosixComm::SetCommMask(CommHandle handle, std::uint32_t mask) {
  PortState* port = Port(handle);
  if (port == nullptr) return false;
  port->mask = mask;
  // A new mask ends a pending wait, which then reports no event.
  if (port->comm_wait && !port->comm_wait->ended) EndCommWait(port, 0);
  return true;
}

// Needs an overlapped record whose event is a known one, a nonzero mask and no running comm wait;
// a hung-up port fails with EIO before these checks. Events already present return true at once.
bool PosixComm::WaitCommEvent(CommHandle handle, std::uint32_t* mask, Overlapped* overlapped) {
  PortState* port = Port(handle);
  if (port == nullptr) return false;
  if (port->hung_up) return Fail(EIO);
  if (overlapped == nullptr || events_.count(overlapped->hEvent) == 0 || port->mask == 0 ||
      (port->comm_wait && !port->comm_wait->ended)) {
    return Fail(EINVAL);
  }
  // A wait for received bytes alone is told by poll, which finds bytes already queued at
  // once: it needs no queue count first.
  const std::uint32_t now =
      port->mask == kEvRxChar ? 0 : EventsNow(static_cast<int>(handle), *port);
  if (now != 0) {
    *mask = now;
    return true;
  }
  // Cleared so an earlier signal of the same event cannot wake this wait at once. The caller's
  // mask pointer is kept for EndCommWait to write through later, so it must outlive the wait.
  events_[overlapped->hEvent].signalled = false;
  *mask = 0;
  port->comm_wait = PendingCommWait{overlapped, mask};
  return Fail(static_cast<int>(kErrorIoPending));
}

// Transfers end with EIO and the comm wait ends with no events; GetOverlappedResult later turns
// `hung_up` into EIO for that wait.
void PosixComm::HangUp(PortState* port) {
  port->hung_up = true;
  if (port->read && !port->read->ended) EndTransfer(&*port->read, EIO);
  if (port->write && !port->write->ended) EndTransfer(&*port->write, EIO);
  if (port->comm_wait && !port->comm_wait->ended) EndCommWait(port, 0);
}

// Writes the found events through the mask pointer stored by WaitCommEvent, then wakes waiters on
// the wait's event.
void PosixComm::EndCommWait(PortState* port, std::uint32_t events) {
  port->comm_wait->ended = true;
  *port->comm_wait->mask = events;
  Signal(port->comm_wait->record->hEvent);
}

// Only kinds in the port's mask are checked: received bytes when FIONREAD counts more than 0, an
// empty output queue when TIOCOUTQ reports 0. A failing ioctl leaves its bit clear.
std::uint32_t PosixComm::EventsNow(int fd, const PortState& port) {
  std::uint32_t events = 0;
  int queued = 0;
  if ((port.mask & kEvRxChar) != 0 && ioctl(fd, FIONREAD, &queued) == 0 && queued > 0) {
    events |= kEvRxChar;
  }
  if ((port.mask & kEvTxEmpty) != 0 && ioctl(fd, TIOCOUTQ, &queued) == 0 && queued == 0) {
    events |= kEvTxEmpty;
  }
  return events;
}

}  // namespace comterm
