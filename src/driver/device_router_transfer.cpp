// Reads, writes and waits on devices: what arrives is taken from the device, and what
// waits to go out is sent, whenever a call looks; a wait sleeps in the platform driver's
// wait on the device's handle.
#include <algorithm>
#include <vector>

#include "driver/device_router.h"
#include "runtime/tick_elapsed.h"

namespace comterm {
namespace {

// Each Pending overload is true while an operation is recorded and has not yet ended; an ended one
// stays in the port until its result is collected.
bool Pending(const std::optional<DeviceRead>& read) {
  return read && !read->ended;
}

bool Pending(const std::optional<DeviceWrite>& write) {
  return write && !write->ended;
}

bool Pending(const std::optional<DeviceCommWait>& wait) {
  return wait && !wait->ended;
}

// Room in the stream for the output queue is not something the platform's wait can see:
// while a device holds unsent bytes, a wait looks again after this step.
constexpr std::uint32_t kUnsentStepMs = 10;

// Only the armed events that hold now are reported: EV_TXEMPTY once the device holds no unsent
// bytes, EV_RXCHAR while any received byte waits. For example, a mask of kEvRxChar with 3 bytes
// available and 5 unsent gives kEvRxChar alone.
std::uint32_t EventsNow(const RoutedPort& port) {
  std::uint32_t events = 0;
  if (port.device->Unsent() == 0) events |= port.mask & kEvTxEmpty;
  if (port.device->Available() != 0) events |= port.mask & kEvRxChar;
  return events;
}

// A wait can only help where bytes arrive on their own.
bool CanArrive(const RoutedPort& port) {
  // A device with kNoWaitHandle has nothing the platform wait can sleep on, so a wait on it could
  // only time out.
  return port.device->WaitHandle() != kNoWaitHandle;
}

}  // namespace

// A second read while one is pending fails busy. Otherwise the device is pumped, the read is
// recorded and filled from the waiting bytes. With reads_at_once it ends with whatever was there,
// even zero bytes. A read that ends at once is removed and its error returned. One still open
// stays in the port and fails with ERROR_IO_PENDING; later waits finish it through Deliver, and
// GetOverlappedResult collects it.
bool DeviceRouter::ReadFile(CommHandle handle, void* buffer, std::uint32_t length,
                            std::uint32_t* count, Overlapped* overlapped) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->ReadFile(handle, buffer, length, count, overlapped);
  if (Pending(port->read)) return Fail(codes_.busy);
  port->device->Pump();
  port->read = DeviceRead{overlapped, static_cast<char*>(buffer), length};
  Deliver(port);
  if (port->reads_at_once) port->read->ended = true;
  // count reports the bytes delivered so far, even when the read stays pending.
  if (count != nullptr) *count = port->read->done;
  if (!port->read->ended) return Fail(kErrorIoPending);
  const DeviceRead read = *port->read;
  port->read.reset();
  return Succeeded(read.error);
}

// The bytes go to the device before the write is recorded. Deliver then ends the write only if the
// device has nothing unsent left, so a write larger than the stream takes stays pending until a
// later Deliver sees the queue empty. count gets the full length only on success.
bool DeviceRouter::WriteFile(CommHandle handle, const void* buffer, std::uint32_t length,
                             std::uint32_t* count, Overlapped* overlapped) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->WriteFile(handle, buffer, length, count, overlapped);
  if (count != nullptr) *count = 0;
  if (Pending(port->write)) return Fail(codes_.busy);
  // A lost device refuses the write with its loss code before any byte is queued.
  if (port->device->Lost() != 0) return Fail(port->device->Lost());
  if (!Succeeded(port->device->Write(std::string_view(static_cast<const char*>(buffer), length)))) {
    return false;
  }
  port->write = DeviceWrite{overlapped, length};
  Deliver(port);
  if (!port->write->ended) return Fail(kErrorIoPending);
  const DeviceWrite write = *port->write;
  port->write.reset();
  if (count != nullptr && write.error == 0) *count = length;
  return Succeeded(write.error);
}

// The record decides which operation is meant: the comm wait first, then the write, then the read;
// a record that matches none fails with bad_argument. With wait set, a comm wait sleeps on the
// record's event and a read on the port handle, each only when bytes can arrive. An operation that
// has not ended fails incomplete and stays recorded.
bool DeviceRouter::GetOverlappedResult(CommHandle handle, Overlapped* overlapped,
                                       std::uint32_t* count, bool wait) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->GetOverlappedResult(handle, overlapped, count, wait);
  if (count != nullptr) *count = 0;
  if (port->comm_wait && port->comm_wait->record == overlapped) {
    if (!port->comm_wait->ended && wait && CanArrive(*port)) {
      WaitForSingleObject(overlapped->hEvent, kInfinite);
    }
    if (!port->comm_wait->ended) return Fail(codes_.incomplete);
    const DeviceCommWait ended = *port->comm_wait;
    port->comm_wait.reset();
    return Succeeded(ended.error);
  }
  if (port->write && port->write->record == overlapped) {
    while (!port->write->ended && wait) WaitForSingleObject(handle, kInfinite);
    const DeviceWrite write = *port->write;
    if (!write.ended) return Fail(codes_.incomplete);
    port->write.reset();
    if (count != nullptr && write.error == 0) *count = write.length;
    return Succeeded(write.error);
  }
  if (!port->read || port->read->record != overlapped) return Fail(codes_.bad_argument);
  // Only one wait is made, so the read may still be open afterwards and fail incomplete; count
  // still reports the bytes delivered so far.
  if (!port->read->ended && wait && CanArrive(*port)) WaitForSingleObject(handle, kInfinite);
  const DeviceRead read = *port->read;
  if (count != nullptr) *count = read.done;
  if (!read.ended) return Fail(codes_.incomplete);
  port->read.reset();
  return Succeeded(read.error);
}

// The call needs an overlapped record, a non-empty mask and no pending wait. Events already true
// are returned at once in *mask. A lost device with none fails with its loss code. Otherwise the
// wait is recorded, and Deliver ends it when an armed event holds or the device is lost.
bool DeviceRouter::WaitCommEvent(CommHandle handle, std::uint32_t* mask, Overlapped* overlapped) {
  RoutedPort* port = Find(handle);
  if (port == nullptr) return platform_->WaitCommEvent(handle, mask, overlapped);
  if (overlapped == nullptr || port->mask == 0 || Pending(port->comm_wait)) {
    return Fail(codes_.bad_argument);
  }
  port->device->Pump();
  Deliver(port);
  *mask = EventsNow(*port);
  if (*mask != 0) return true;
  if (port->device->Lost() != 0) return Fail(port->device->Lost());
  port->comm_wait = DeviceCommWait{overlapped, mask};
  return Fail(kErrorIoPending);
}

// In each round, every device port, and every event of one of its records, is first checked with
// Signalled and returned at once if true. Otherwise its device's wait handle stands in for it in
// the platform wait, while other handles pass as they are. places maps each entry of real back to
// the caller's index. For example, {event, port} with a port that can receive gives real {event,
// stream} and places {0, 1}.
std::uint32_t DeviceRouter::WaitForMultipleObjects(std::uint32_t count, const CommHandle* handles,
                                                   std::uint32_t milliseconds) {
  const std::uint32_t start = platform_->GetTickCount();
  std::vector<RoutedPort*> watched(count);
  std::vector<CommHandle> real;
  std::vector<std::uint32_t> places;
  for (;;) {
    real.clear();
    places.clear();
    bool unsent = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      watched[i] = Watched(handles[i]);
      if (watched[i] != nullptr && Signalled(*watched[i], handles[i])) return kWaitObject0 + i;
      if (watched[i] != nullptr && watched[i]->device->Unsent() != 0) unsent = true;
      // A device whose bytes never arrive on their own cannot end the wait.
      if (watched[i] != nullptr && !CanArrive(*watched[i])) continue;
      real.push_back(watched[i] != nullptr ? watched[i]->device->WaitHandle() : handles[i]);
      places.push_back(i);
    }
    // A 100 ms wait after 30 ms leaves 70; after 120 ms it leaves 0, which still allows one round
    // with a zero step.
    const std::uint32_t elapsed = TickElapsed(start, platform_->GetTickCount());
    const std::uint32_t left = milliseconds == kInfinite ? kInfinite
                               : elapsed >= milliseconds ? 0
                                                         : milliseconds - elapsed;
    // While any device holds unsent bytes, a round lasts at most 10 ms so the queue can be sent
    // between rounds: a left of 70 gives a step of 10, and a left of 4 gives a step of 4.
    const std::uint32_t step = unsent ? std::min(left, kUnsentStepMs) : left;
    std::uint32_t result = kWaitTimeout;
    // With nothing the platform can wait on, the round just sleeps and counts as a time-out.
    if (real.empty()) {
      platform_->Sleep(step);
    } else {
      result = platform_->WaitForMultipleObjects(static_cast<std::uint32_t>(real.size()),
                                                 real.data(), step);
    }
    // Any result that is not an index into real is returned as it is. The exception is a time-out
    // of a shortened step with time still left: then the unsent bytes are sent and the round
    // repeats.
    if (result - kWaitObject0 >= real.size()) {
      if (result != kWaitTimeout || !unsent || step == left) return result;
      // The step is over: what the stream takes now is sent, which may end a write.
      if (const auto sent = SendUnsent(watched, handles)) return kWaitObject0 + *sent;
      continue;
    }
    // A signalled handle that belongs to no device is the caller's own and ends the wait.
    const std::uint32_t index = places[result - kWaitObject0];
    if (watched[index] == nullptr) return kWaitObject0 + index;
    // Bytes arrived, but perhaps only ones the device answers itself: the wait goes on
    // unless they brought data or ended the device.
    watched[index]->device->Pump();
    Deliver(watched[index]);
    if (Signalled(*watched[index], handles[index])) return kWaitObject0 + index;
    // A device flooded with bytes it answers itself stays signalled and would win every
    // wait: the other handles (the keyboard) get their look before the next one.
    if (const auto other = OtherReady(watched, real, places, result - kWaitObject0)) {
      return kWaitObject0 + *other;
    }
    // With the time used up, a device that woke without becoming signalled ends the wait as a
    // time-out; otherwise the next round waits for what is left.
    if (left == 0) return kWaitTimeout;
  }
}

// Each device with unsent bytes is pumped and delivered, which can end a pending write once its
// queue empties. The first caller handle this leaves signalled is returned, and devices after it
// are not pumped in this call.
std::optional<std::uint32_t> DeviceRouter::SendUnsent(const std::vector<RoutedPort*>& watched,
                                                      const CommHandle* handles) {
  for (std::size_t i = 0; i < watched.size(); ++i) {
    if (watched[i] == nullptr || watched[i]->device->Unsent() == 0) continue;
    watched[i]->device->Pump();
    Deliver(watched[i]);
    if (Signalled(*watched[i], handles[i])) return static_cast<std::uint32_t>(i);
  }
  return std::nullopt;
}

// Only the non-device handles of real, other than the one at skip, are polled with a zero
// time-out. The platform's answer indexes this smaller list, so at maps it back to the caller's
// index.
std::optional<std::uint32_t> DeviceRouter::OtherReady(const std::vector<RoutedPort*>& watched,
                                                      const std::vector<CommHandle>& real,
                                                      const std::vector<std::uint32_t>& places,
                                                      std::size_t skip) {
  std::vector<CommHandle> others;
  std::vector<std::uint32_t> at;
  for (std::size_t i = 0; i < real.size(); ++i) {
    if (i == skip || watched[places[i]] != nullptr) continue;
    others.push_back(real[i]);
    at.push_back(places[i]);
  }
  if (others.empty()) return std::nullopt;
  const std::uint32_t result = platform_->WaitForMultipleObjects(
      static_cast<std::uint32_t>(others.size()), others.data(), 0);
  if (result - kWaitObject0 >= others.size()) return std::nullopt;
  return at[result - kWaitObject0];
}

// A linear search of the open ports, matching the port's own handle and the events of its comm
// wait, read and write records. Records that have ended but are not yet collected still match.
RoutedPort* DeviceRouter::Watched(CommHandle handle) {
  for (auto& [port_handle, port] : ports_) {
    if (port_handle == handle) return &port;
    // A record without an event is waited for on the port handle.
    if (handle == 0) continue;
    const bool waits = port.comm_wait && port.comm_wait->record->hEvent == handle;
    const bool reads = port.read && port.read->record->hEvent == handle;
    const bool writes = port.write && port.write->record->hEvent == handle;
    if (waits || reads || writes) return &port;
  }
  return nullptr;
}

// The event of a comm wait or write record is signalled once that operation has ended. Any other
// handle, the port's own or a read record's event, is signalled only when neither a read nor a
// write is pending.
bool DeviceRouter::Signalled(const RoutedPort& port, CommHandle handle) {
  if (port.comm_wait && handle != 0 && port.comm_wait->record->hEvent == handle) {
    return port.comm_wait->ended;
  }
  if (port.write && handle != 0 && port.write->record->hEvent == handle) {
    return port.write->ended;
  }
  return !Pending(port.read) && !Pending(port.write);
}

// A read ends when full, or on any bytes for a device that ends reads early: length 10 with 4
// taken stays open unless EndsReadEarly holds. Only a read that has not ended takes the loss as
// its error.
void DeviceRouter::Deliver(RoutedPort* port) {
  Device& device = *port->device;
  if (Pending(port->read)) {
    DeviceRead& read = *port->read;
    read.done += device.Take(read.data + read.done, read.length - read.done);
    read.ended = read.done == read.length || (read.done > 0 && device.EndsReadEarly());
    if (!read.ended && device.Lost() != 0) {
      read.ended = true;
      read.error = device.Lost();
    }
  }
  if (Pending(port->write)) {
    DeviceWrite& write = *port->write;
    // The loss becomes the write's error only while bytes remain unsent, so a write fully sent
    // before the loss still succeeds.
    write.ended = device.Unsent() == 0 || device.Lost() != 0;
    if (device.Unsent() != 0) write.error = device.Lost();
  }
  // A comm wait ends with the armed events that hold. With none, a loss ends it with a mask of 0
  // and the loss as its error.
  if (Pending(port->comm_wait)) {
    const std::uint32_t events = EventsNow(*port);
    if (events != 0 || device.Lost() != 0) {
      port->comm_wait->ended = true;
      *port->comm_wait->mask = events;
      if (events == 0) port->comm_wait->error = device.Lost();
    }
  }
}

}  // namespace comterm
