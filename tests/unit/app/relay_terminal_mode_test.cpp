// The relay in terminal mode (--vt) over fakes: the console switched to VT processing and
// back, the line's bytes filtered onto it, comterm's own lines on a fresh row in the
// default rendition, stamps, keys without echo, and the resets on the way out.
#include <gtest/gtest.h>

#include <string>

#include "console/terminal_mode_console.h"
#include "runtime/exceptions.h"
#include "unit/app/relay_fixture.h"

namespace comterm::testing {
namespace {

class RelayTerminalModeTest : public RelayTest {
 protected:
  RelayTerminalModeTest() { settings_.VtMode = true; }

  // The session ends with the command key, Ctrl+T, and q.
  void QuitAt(std::uint64_t ms) {
    keys_.KeyAt(ms, 0, 0, 0x14);
    keys_.KeyAt(ms + 1, 0, 0, 'q');
  }
  // The console bytes after the probe that found the console processing sequences.
  std::string Shown() const { return screen_.console_bytes().substr(kProbe.size()); }
  static constexpr std::string_view kProbe = "\x1b[0m";
  // True when every text of `parts` is found in the console bytes, each after the one before.
  ::testing::AssertionResult InOrder(std::initializer_list<std::string> parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
      const std::size_t found = Shown().find(part, at);
      if (found == std::string::npos) {
        return ::testing::AssertionFailure() << ::testing::PrintToString(part) << " not after "
                                             << at << " in " << ::testing::PrintToString(Shown());
      }
      at = found + part.size();
    }
    return ::testing::AssertionSuccess();
  }
};

constexpr std::uint32_t kVtOutput = kEnableVirtualTerminalProcessing | kDisableNewlineAutoReturn;

TEST_F(RelayTerminalModeTest, TheLineIsFilteredOntoAConsoleInVtModesWhileTheRunLasts) {
  const std::uint32_t output_mode = screen_.mode();
  const std::uint32_t input_mode = keys_.mode();
  comm_.Arrive(100, "\x1b]52;c;aGk=\x07\x1b[31mred\x1b[0m \xc3\xa9t\xc3\xa9\r\n");
  keys_.At(150, [&](TimedKeys&) {
    EXPECT_EQ(screen_.mode() & kVtOutput, kVtOutput);
    EXPECT_NE(keys_.mode() & kEnableVirtualTerminalInput, 0u);
    EXPECT_EQ(keys_.mode() & kEnableProcessedInput, 0u) << "Ctrl+C goes to the line";
    EXPECT_EQ(screen_.output_code_page(), 65001u);
  });
  QuitAt(200);
  RunRelay();
  EXPECT_EQ(Shown(), "\x1b[31mred\x1b[0m \xc3\xa9t\xc3\xa9\r\n");
  EXPECT_EQ(screen_.mode(), output_mode);
  EXPECT_EQ(keys_.mode(), input_mode);
  EXPECT_EQ(Row(2), "") << "no cell of the line's text is written";
}

TEST_F(RelayTerminalModeTest, KeysAreSentWithoutEchoEscapeIsAKeyAndCtrlTQEnds) {
  settings_.SendMap = ParseOutputMap("crlf");
  const std::string typed = "ls\r\x1b[A\x1b\x14\x14";
  for (std::size_t i = 0; i < typed.size(); ++i) keys_.KeyAt(100 + i, 0, 0, typed[i]);
  QuitAt(200);
  RunRelay();
  EXPECT_EQ(comm_.Wire(), "ls\r\n\x1b[A\x1b\x14");
  EXPECT_EQ(Shown(), "");
}

TEST_F(RelayTerminalModeTest, OwnLinesStartAFreshRowInTheDefaultRendition) {
  comm_.Arrive(100, "\x1b[31mhalf a line");
  UnplugAt(200, 400);
  comm_.Arrive(700, "more\r\n");
  QuitAt(800);
  RunRelay();
  EXPECT_TRUE(InOrder({"half a line", "\x1b[0m\r\ndisconnected com=1", "\r\nreconnected com=1\r\n",
                       "31m", "more\r\n"}));
  EXPECT_EQ(Shown().find("\r\n\r\n"), std::string::npos) << "no blank row";
  EXPECT_EQ(Shown().find("\x1b[31m"), Shown().rfind("\x1b[31m")) << "taken up once";
}

TEST_F(RelayTerminalModeTest, EveryWayOutResetsWhatTheLineChanged) {
  comm_.Arrive(100, "\x1b[?1049h\x1b[?25l\x1b[2;20r\x1b[31m\x1b[?1hx");
  std::string during;
  keys_.At(150, [&](TimedKeys&) { during = screen_.exit_sequence(); });
  QuitAt(200);
  RunRelay();
  // The signal handlers write the same resets as the end of the run does.
  for (const char* reset : {"\x1b[r", "\x1b[0m", "\x1b[?1l", "\x1b[?25h", "\x1b[?1049l"}) {
    EXPECT_NE(during.find(reset), std::string::npos) << reset;
  }
  EXPECT_TRUE(InOrder({"x", during}));
  EXPECT_EQ(screen_.exit_sequence(), "");
}

TEST_F(RelayTerminalModeTest, StampsGoBeforeEachLineTheDeviceStartsOffTheAlternateScreen) {
  settings_.Timestamps = TimestampFormat::Elapsed;
  comm_.Arrive(100, "\x1b[32mI (318) cpu\x1b[0m\r\nW (3");
  comm_.Arrive(300, "20) x\r\n\x1b[?1049hfull\r\nscreen");
  QuitAt(400);
  RunRelay();
  EXPECT_EQ(Shown().substr(0, Shown().find("\x1b[?1049h")),
            "[0.100] \x1b[32mI (318) cpu\x1b[0m\r\n[0.100] W (320) x\r\n");
  EXPECT_TRUE(InOrder({"\x1b[?1049hfull\r\nscreen"}));
}

TEST_F(RelayTerminalModeTest, AConsoleWithoutVtProcessingIsRefused) {
  screen_.RefuseVirtualTerminal();
  const std::uint32_t input_mode = keys_.mode();
  try {
    RunRelay();
    FAIL() << "the relay ran";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), kVtRefusal);
  }
  EXPECT_EQ(keys_.mode(), input_mode);
  EXPECT_EQ(screen_.console_bytes(), "");
}

TEST_F(RelayTerminalModeTest, AConsoleThatShowsSequencesAsTextIsRefused) {
  screen_.ShowSequencesAsText();
  const std::uint32_t output_mode = screen_.mode();
  const Coord start = screen_.cursor();
  try {
    RunRelay();
    FAIL() << "the relay ran";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), kVtRefusal);
  }
  EXPECT_EQ(screen_.mode(), output_mode);
  EXPECT_EQ(screen_.console_bytes(), std::string(kProbe) + "    ") << "the probe taken back";
  EXPECT_EQ(screen_.cursor().X, start.X);
}

}  // namespace
}  // namespace comterm::testing
