/*
 * Backs each console output call with the CellBuffer and a few fields. A call fails without effect
 * when its handle is not kOutputHandle or the output was made a non-console. Most calls append a
 * label to calls_ before checking the handle, so a test also sees the calls that failed; cell
 * writes bump counters instead. Cursor, window and attribute sit beside the buffer and come back
 * through GetConsoleScreenBufferInfo, while WriteFile and WriteConsoleA gather their bytes into
 * separate strings.
 */
#include "fakes/fake_console_output.h"

namespace comterm::testing {

// attribute_ both fills the new buffer and is reported as the current attribute; the window is
// stored as given, never checked against the buffer size.
FakeConsoleOutput::FakeConsoleOutput(Coord buffer, SmallRect window, std::uint16_t attribute)
    : screen_(buffer, attribute), window_(window), attribute_(attribute) {}

// Both bounds are inclusive, so Row(2, 0, 3) gives four characters, columns 0 through 3 of row 2.
std::string FakeConsoleOutput::Row(int y, int from, int to) const {
  std::string row;
  for (int x = from; x <= to; ++x) {
    row += screen_.At({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}).AsciiChar;
  }
  return row;
}

ConsoleHandle FakeConsoleOutput::GetStdHandle(std::int32_t which) {
  // Input, error or any other value gets 0, which IsOurConsole rejects, so every call on it fails.
  return which == kStdOutputHandle ? kOutputHandle : 0;
}

bool FakeConsoleOutput::GetConsoleScreenBufferInfo(ConsoleHandle handle,
                                                   ConsoleScreenBufferInfo* info) {
  // Recorded before the handle check, so a refused call still appears in calls().
  calls_.push_back("GetConsoleScreenBufferInfo");
  if (!IsOurConsole(handle)) return false;
  info->dwSize = screen_.Size();
  info->dwCursorPosition = cursor_;
  info->wAttributes = attribute_;
  info->srWindow = window_;
  // The maximum window size is reported as the whole buffer.
  info->dwMaximumWindowSize = screen_.Size();
  return true;
}

bool FakeConsoleOutput::SetConsoleCursorPosition(ConsoleHandle handle, Coord position) {
  calls_.push_back("SetConsoleCursorPosition " + std::to_string(position.X) + "," +
                   std::to_string(position.Y));
  // A position outside the buffer fails and leaves the cursor where it was.
  if (!IsOurConsole(handle) || !screen_.Contains(position)) return false;
  cursor_ = position;
  return true;
}

bool FakeConsoleOutput::WriteConsoleOutputCharacterA(ConsoleHandle handle, const char* characters,
                                                     std::uint32_t length, Coord at,
                                                     std::uint32_t* written) {
  *written = 0;
  // Counted even when the handle is refused; cells_written_ grows only by what the buffer actually
  // took.
  ++character_calls_;
  if (!IsOurConsole(handle)) return false;
  *written = screen_.WriteCharacters(characters, length, at);
  cells_written_ += static_cast<int>(*written);
  // A nonempty write that lands no cell counts as failure, while a zero-length write succeeds.
  return *written > 0 || length == 0;
}

bool FakeConsoleOutput::WriteConsoleOutputAttribute(ConsoleHandle handle,
                                                    const std::uint16_t* attributes,
                                                    std::uint32_t length, Coord at,
                                                    std::uint32_t* written) {
  *written = 0;
  if (!IsOurConsole(handle)) return false;
  *written = screen_.WriteAttributes(attributes, length, at);
  return *written > 0 || length == 0;
}

bool FakeConsoleOutput::ScrollConsoleScreenBufferA(ConsoleHandle handle, const SmallRect& scroll,
                                                   const SmallRect* clip, Coord destination,
                                                   const CharInfo& fill) {
  calls_.push_back("ScrollConsoleScreenBufferA");
  // The && means Scroll never runs for a refused handle; success needs both checks.
  return IsOurConsole(handle) && screen_.Scroll(scroll, clip, destination, fill);
}

std::uint32_t FakeConsoleOutput::GetConsoleOutputCP() {
  calls_.push_back("GetConsoleOutputCP");
  return output_code_page_;
}

bool FakeConsoleOutput::SetConsoleOutputCP(std::uint32_t code_page) {
  calls_.push_back("SetConsoleOutputCP " + std::to_string(code_page));
  output_code_page_ = code_page;
  return true;
}

std::uint32_t FakeConsoleOutput::GetACP() {
  calls_.push_back("GetACP");
  // Fixed whatever SetConsoleOutputCP was given, which only changes output_code_page_ (437 at
  // first).
  return 1252;
}

void FakeConsoleOutput::SetActiveWindow() {
  calls_.push_back("SetActiveWindow");
}

bool FakeConsoleOutput::IsConsole(ConsoleHandle handle) {
  return IsOurConsole(handle);
}

bool FakeConsoleOutput::WriteFile(ConsoleHandle handle, const char* bytes, std::uint32_t length) {
  calls_.push_back("WriteFile " + std::to_string(length));
  // Checks the handle alone, not console_, so WriteFile works whether or not MakeNonConsole was
  // called.
  if (handle != kOutputHandle) return false;
  file_bytes_.append(bytes, length);
  return true;
}

bool FakeConsoleOutput::GetConsoleMode(ConsoleHandle handle, std::uint32_t* mode) {
  if (!IsOurConsole(handle)) return false;
  *mode = mode_;
  return true;
}

bool FakeConsoleOutput::SetConsoleMode(ConsoleHandle handle, std::uint32_t mode) {
  calls_.push_back("SetConsoleMode " + std::to_string(mode));
  // With RefuseVirtualTerminal set, any mode carrying the VT bit is refused whole and mode_ keeps
  // its old value.
  if (!IsOurConsole(handle) || (refuse_vt_ && (mode & kEnableVirtualTerminalProcessing) != 0)) {
    return false;
  }
  mode_ = mode;
  return true;
}

bool FakeConsoleOutput::WriteConsoleA(ConsoleHandle handle, const char* bytes, std::uint32_t length,
                                      std::uint32_t* written) {
  calls_.push_back("WriteConsoleA " + std::to_string(length));
  *written = 0;
  if (!IsOurConsole(handle)) return false;
  console_bytes_.append(bytes, length);
  // Only with ShowSequencesAsText does the cursor move, X advancing by the byte count with no wrap
  // or bounds check: 5 bytes at column 10 leave X at 15.
  if (sequences_as_text_) cursor_.X = static_cast<std::int16_t>(cursor_.X + length);
  *written = length;
  return true;
}

}  // namespace comterm::testing
