// A reference terminal for terminal-mode tests: libvterm with the alternate screen, UTF-8
// and its replies to queries handed to a callback.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace comterm::testing {

/// One libvterm terminal of a fixed size.
class VtermScreen {
 public:
  /// A terminal of `columns` x `rows`; what it answers to queries goes to `reply` (when
  /// given), as a terminal's answer goes to its keyboard input.
  VtermScreen(int columns, int rows, std::function<void(std::string_view)> reply = {});
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  /// Feeds bytes the terminal is sent.
  void Feed(std::string_view bytes);
  /// The characters of row `y`, trailing blanks removed.
  std::string Row(int y) const;
  /// The whole screen, rows joined by LF.
  std::string Text() const;

  /// The differences between two screens of the same size, cell by cell (characters,
  /// width, attributes, colours) and cursor, at most a few described; empty when equal.
  friend std::string Differences(const VtermScreen& a, const VtermScreen& b);

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int columns_;
  int rows_;
  std::function<void(std::string_view)> reply_;
};

}  // namespace comterm::testing
