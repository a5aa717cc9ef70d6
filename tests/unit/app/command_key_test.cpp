// The key layer in the relay: the command key, extended keys and piped input.
#include <gtest/gtest.h>

#include "console/console_init.h"
#include "relay_fixture.h"

namespace comterm::testing {
namespace {

constexpr std::uint32_t kCtrl = 0x08;
constexpr std::uint32_t kAlt = 0x02;

class CommandKeyTest : public RelayTest {
 protected:
  CommandKeyTest() { settings_.CommandKey = 20; }  // Ctrl+T
  void CtrlTAt(std::uint64_t ms) { keys_.KeyAt(ms, 'T', 20, 0x14, kCtrl); }
  void LetterAt(std::uint64_t ms, char c) {
    keys_.KeyAt(ms, static_cast<std::uint16_t>(c & ~0x20), 0, c);
  }
  // The rows of the screen from the first, up to the first empty one.
  std::string Rows() {
    std::string rows;
    for (int y = 0; !Row(y).empty(); ++y) rows += Row(y) + "\n";
    return rows;
  }
};

TEST_F(CommandKeyTest, QuitEndsTheSessionWithTheClosingSteps) {
  settings_.MyAvrMode = true;
  LetterAt(0, 'a');
  CtrlTAt(10);
  LetterAt(20, 'q');
  RunRelay();
  EXPECT_EQ(comm_.Wire().substr(12),
            std::string("a") + std::string("\x08\0\0\0", 4) + "\xD5\xA6\xFD\xE1\xF7\xE2\xC6p");
  EXPECT_FALSE(comm_.DeviceOpen());
}

TEST_F(CommandKeyTest, TheCommandKeyTwiceSendsItOnceAndEscapeStillEnds) {
  LetterAt(0, 'a');
  CtrlTAt(0);
  CtrlTAt(0);
  LetterAt(0, 'b');
  EscapeAt(10);
  RunRelay();
  EXPECT_EQ(comm_.Wire(),
            "a\x14"
            "b");
}

TEST_F(CommandKeyTest, AKeyThatIsNoCommandSendsNothingAndSaysSo) {
  LetterAt(0, 'a');
  CtrlTAt(0);
  LetterAt(0, 'z');
  CtrlTAt(0);
  keys_.KeyAt(0, 38, 72, 0, 0x100);  // Up: both its codes are taken, neither is sent
  LetterAt(0, 'b');
  EscapeAt(10);
  RunRelay();
  EXPECT_EQ(comm_.Wire(), "ab");
  EXPECT_EQ(Row(1), "a");
  EXPECT_EQ(Row(2), "[comterm] z is not a command (? lists them)");
  EXPECT_EQ(Row(3), "[comterm] code 0 is not a command (? lists them)");
  EXPECT_EQ(Row(4), "b");
}

TEST_F(CommandKeyTest, TheListNamesEveryCommandOnItsOwnRow) {
  CtrlTAt(0);
  LetterAt(0, '?');
  EscapeAt(10);
  RunRelay();
  const std::string rows = Rows();
  EXPECT_NE(rows.find("[comterm] commands: Ctrl+T followed by\n"), std::string::npos) << rows;
  EXPECT_NE(rows.find("[comterm] q  end the session\n"), std::string::npos) << rows;
  EXPECT_NE(rows.find("[comterm] Ctrl+T again sends Ctrl+T to the line\n"), std::string::npos);
  EXPECT_EQ(comm_.Wire(), "");
}

TEST_F(CommandKeyTest, QuitWhileTheDeviceIsAwayEndsTheRun) {
  UnplugAt(10);
  CtrlTAt(500);
  LetterAt(510, 'q');
  RunRelay();
  EXPECT_NE(Rows().find("disconnected com=1"), std::string::npos);
}

// The second code of an extended key is never the stop key nor the command key: Alt+]
// gives 0 and 27, Alt+T 0 and 20; with a command key and without.
class ExtendedKeyTest : public RelayTest, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(ExtendedKeyTest, ExtendedKeysWhoseCodeIsEscapeOrTheCommandKeyAreSent) {
  settings_.CommandKey = GetParam();
  keys_.KeyAt(0, 0xDD, 27, ']', kAlt);
  keys_.KeyAt(0, 'T', 20, 't', kAlt);
  keys_.KeyAt(0, 'A', 30, 'a');
  EscapeAt(10);
  RunRelay();
  EXPECT_EQ(comm_.Wire(), std::string("\0\x1B\0\x14"
                                      "a",
                                      5));
}

INSTANTIATE_TEST_SUITE_P(CommandKeys, ExtendedKeyTest, ::testing::Values(0, 20));

// Piped input: every byte is sent, 0x1B and 0 included; only its end ends the session.
TEST_F(RelayTest, PipedBytesAreAllSentUntilTheEnd) {
  keys_.ScriptBytes(std::string("AB\x1B\0\x1B"
                                "CD",
                                7),
                    true);
  InitConsole(screen_, keys_);
  comm_.SetInputReadyAt(0);
  RunRelay();
  EXPECT_EQ(comm_.Wire(), std::string("AB\x1B\0\x1B"
                                      "CD",
                                      7));
}

}  // namespace
}  // namespace comterm::testing
