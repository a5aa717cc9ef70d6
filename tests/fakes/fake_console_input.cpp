/*
 * Serves scripted console input from a queue of records, or, after ScriptBytes, from a byte string
 * standing for redirected input, after which the console calls fail. Sleep counts its calls and
 * runs on_sleep each time, so a test can add input while the code under test polls. Once the limit
 * is passed, it fails the test and throws.
 */
#include "fakes/fake_console_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace comterm::testing {

void FakeConsoleInput::PressKey(std::uint16_t vk, std::uint16_t scan, char ascii,
                                std::uint32_t state, std::uint16_t repeat) {
  InputRecord record;
  record.EventType = kKeyEvent;
  // A press and a release differ only in the first field (1 versus 0), the repeat count, and the
  // character, which a release leaves 0.
  record.KeyEvent = {1, repeat, vk, scan, ascii, state};
  events_.push_back(record);
}

void FakeConsoleInput::ReleaseKey(std::uint16_t vk, std::uint16_t scan, std::uint32_t state) {
  InputRecord record;
  record.EventType = kKeyEvent;
  record.KeyEvent = {0, 1, vk, scan, 0, state};
  events_.push_back(record);
}

void FakeConsoleInput::QueueOther(std::uint16_t event_type) {
  InputRecord record;
  // Only EventType is set on these records.
  record.EventType = event_type;
  events_.push_back(record);
}

// Switches to byte input for good; ends makes InputWaiting true with no bytes left, and such reads
// then succeed with 0 bytes.
void FakeConsoleInput::ScriptBytes(std::string bytes, bool ends) {
  is_console_ = false;
  bytes_ = std::move(bytes);
  ends_ = ends;
}

ConsoleHandle FakeConsoleInput::GetStdHandle(std::int32_t which) {
  // Only the standard input request gets the handle; any other request gets 0.
  return which == kStdInputHandle ? kInputHandle : 0;
}

bool FakeConsoleInput::GetNumberOfConsoleInputEvents(ConsoleHandle handle, std::uint32_t* count) {
  if (handle != kInputHandle || !is_console_) return false;
  *count = static_cast<std::uint32_t>(events_.size());
  return true;
}

bool FakeConsoleInput::ReadConsoleInputA(ConsoleHandle handle, InputRecord* buffer,
                                         std::uint32_t length, std::uint32_t* read) {
  *read = 0;
  if (handle != kInputHandle || !is_console_) return false;
  // Takes up to length records in queue order; an empty queue still succeeds with 0 read.
  while (*read < length && !events_.empty()) {
    buffer[(*read)++] = events_.front();
    events_.pop_front();
  }
  return true;
}

void FakeConsoleInput::Sleep(std::uint32_t) {
  // Past kSleepLimit, each call fails the test and throws instead of running on_sleep.
  if (++sleeps_ > kSleepLimit) {
    ADD_FAILURE() << "waited for input that never came";
    throw std::runtime_error("FakeConsoleInput: endless wait");
  }
  if (on_sleep) on_sleep();
}

bool FakeConsoleInput::GetConsoleMode(ConsoleHandle handle, std::uint32_t* mode) {
  if (!IsConsole(handle)) return false;
  *mode = mode_;
  return true;
}

bool FakeConsoleInput::SetConsoleMode(ConsoleHandle handle, std::uint32_t mode) {
  if (!IsConsole(handle)) return false;
  mode_ = mode;
  return true;
}

bool FakeConsoleInput::IsConsole(ConsoleHandle handle) {
  return handle == kInputHandle && is_console_;
}

bool FakeConsoleInput::InputWaiting(ConsoleHandle) {
  // The handle is ignored; input counts as waiting while bytes remain or the script ends.
  return !bytes_.empty() || ends_;
}

bool FakeConsoleInput::ReadFile(ConsoleHandle, char* bytes, std::uint32_t length,
                                std::uint32_t* read) {
  *read = 0;
  // A failing read leaves the buffer untouched; otherwise bytes are taken in order, so a 4-byte
  // read of "hello" takes "hell" and leaves "o".
  if (reads_fail_) return false;
  const std::size_t n = std::min<std::size_t>(length, bytes_.size());
  std::copy_n(bytes_.begin(), n, bytes);
  bytes_.erase(0, n);
  *read = static_cast<std::uint32_t>(n);
  return true;
}

}  // namespace comterm::testing
