// The key layer in the relay: the command key, extended keys and piped input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/session_commands.h"
#include "console/console_init.h"
#include "relay_fixture.h"

namespace comterm::testing {
namespace {

// Modifier bits passed as the last argument of KeyAt. kCtrl goes with the Ctrl+T key and kAlt with
// the extended Alt keys.
constexpr std::uint32_t kCtrl = 0x08;
constexpr std::uint32_t kAlt = 0x02;

class CommandKeyTest : public RelayTest {
 public:
  // Character 20 is what Ctrl+T produces, so CommandKey 20 makes Ctrl+T the command key. A default
  // TerminalSettings has CommandKey 0.
  CommandKeyTest() { settings_.CommandKey = 20; }  // Ctrl+T
  // KeyAt gets virtual key 'T', character 20 (0x14) and the Ctrl bit, as a console reports Ctrl+T.
  void CtrlTAt(std::uint64_t ms) { keys_.KeyAt(ms, 'T', 20, 0x14, kCtrl); }
  void LetterAt(std::uint64_t ms, char c) {
    // c | 0x20 folds an uppercase ASCII letter onto lowercase, so both cases pass the a to z test.
    // For a letter the virtual key is the uppercase code, c & ~0x20; for any other byte it is the
    // byte itself. For example, 'b' gives key 'B' with character 'b', and '\r' gives key 13.
    const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    keys_.KeyAt(ms, static_cast<std::uint16_t>(letter ? c & ~0x20 : c), 0, c);
  }
  // Types the command key and `keys` at 100 ms and Escape at 1000 ms; returns the calls
  // of the line's lines, break, settings and pauses the command made.
  std::vector<std::string> RunCommand(const std::string& keys) {
    // The call log is cleared at 100 ms, just before the command key, so calls made while opening
    // the port are not counted.
    keys_.At(100, [this](TimedKeys&) { comm_.ClearCalls(); });
    CtrlTAt(100);
    for (const char c : keys) LetterAt(100, c);
    std::vector<std::string> calls;
    // At 1000 ms the log is filtered to line, break, state and sleep calls, matching on the name
    // before the parenthesis. Sleep(0) is excluded so only nonzero pauses are compared.
    keys_.At(1000, [&](TimedKeys&) {
      static const std::set<std::string> kNames = {"EscapeCommFunction", "GetCommModemStatus",
                                                   "SetCommBreak",       "ClearCommBreak",
                                                   "SetCommState",       "Sleep"};
      for (const std::string& call : comm_.Calls()) {
        if (kNames.count(call.substr(0, call.find('('))) != 0 && call != "Sleep(0)")
          calls.push_back(call);
      }
    });
    // Escape at 1000 ms ends the session so RunRelay returns with the collected list.
    EscapeAt(1000);
    RunRelay();
    return calls;
  }
  // The rows of comterm's answers.
  std::vector<std::string> Answers() {
    // Only the first 30 rows are scanned, so an answer below row 29 would not be found.
    std::vector<std::string> rows;
    for (int y = 0; y < 30; ++y) {
      if (Row(y).starts_with("[comterm]")) rows.push_back(Row(y));
    }
    return rows;
  }
  // The rows of the screen from the first, up to the first empty one.
  std::string Rows() {
    std::string rows;
    // Collection stops at the first empty row, so text after a blank row is not included. Each
    // collected row ends with a newline.
    for (int y = 0; !Row(y).empty(); ++y) rows += Row(y) + "\n";
    return rows;
  }
  // State snapshots for the baud-change test: opened_ after the port is opened, changed_ after the
  // first baud command.
  Dcb opened_{};
  Dcb changed_{};
};

// A session of its own for each case of a table.
class CaseSession : public CommandKeyTest {
 public:
  using RelayTest::comm_;
  using RelayTest::settings_;
  // gtest requires TestBody, so an empty one makes the fixture constructible. Each table row can
  // then build its own session with new settings, fake port and screen.
  void TestBody() override {}
};

// One command case. setup adjusts the settings or the fake port before the run, and calls and
// answers are compared with what RunCommand and Answers return.
struct CommandCase {
  const char* keys;  // typed after the command key
  std::function<void(TerminalSettings&, FakeComm&)> setup;
  std::vector<std::string> calls;    // in order
  std::vector<std::string> answers;  // rows beginning with [comterm]
};

TEST(CommandKeyTable, EachCommandMakesItsCallsInOrderAndAnswersOnItsOwnRow) {
  const auto none = [](TerminalSettings&, FakeComm&) {};
  const std::string status = "GetCommModemStatus(port)";
  // Each line or break command reads the modem status first. In these rows, EscapeCommFunction 6
  // and 5 go with DTR 0 and 1, and 4 and 3 with RTS 0 and 1. A pulse goes to the opposite of the
  // open level, waits PulseMs and returns. With HardFlow the RTS commands make no call at all. A
  // failed status read stops d and b before any line or break call. In baud entry, backspace edits
  // ("B12\b9" gives 19) and at most ten digits are kept. Escape or an empty entry leaves the rate
  // as it was. A refused rate makes a second SetCommState back to 19200.
  const CommandCase cases[] = {
      {"b",
       none,
       {status, "SetCommBreak(port)", "Sleep(250)", "ClearCommBreak(port)"},
       {"[comterm] break sent (250 ms)"}},
      {"d", none, {status, "EscapeCommFunction(port,6)"}, {"[comterm] DTR=0"}},
      {"r", none, {status, "EscapeCommFunction(port,4)"}, {"[comterm] RTS=0"}},
      {"d",
       [](TerminalSettings& s, FakeComm&) { s.DtrOnOpen = false; },
       {status, "EscapeCommFunction(port,5)"},
       {"[comterm] DTR=1"}},
      {"D",
       none,
       {status, "EscapeCommFunction(port,6)", "Sleep(100)", "EscapeCommFunction(port,5)"},
       {"[comterm] DTR pulsed to 0 for 100 ms"}},
      {"R",
       [](TerminalSettings& s, FakeComm&) { s.PulseMs = 30; },
       {status, "EscapeCommFunction(port,4)", "Sleep(30)", "EscapeCommFunction(port,3)"},
       {"[comterm] RTS pulsed to 0 for 30 ms"}},
      {"R",
       [](TerminalSettings& s, FakeComm&) { s.RtsOnOpen = false; },
       {status, "EscapeCommFunction(port,3)", "Sleep(100)", "EscapeCommFunction(port,4)"},
       {"[comterm] RTS pulsed to 1 for 100 ms"}},
      {"l",
       [](TerminalSettings&, FakeComm& c) { c.SetModemStatus(kMsCtsOn | kMsRingOn); },
       {status},
       {"[comterm] DTR=1 RTS=1 CTS=1 DSR=0 DCD=0 RI=1"}},
      {"r",
       [](TerminalSettings& s, FakeComm&) { s.HardFlow = true; },
       {},
       {"[comterm] RTS belongs to the hardware flow control (--hardflow)"}},
      {"R",
       [](TerminalSettings& s, FakeComm&) { s.HardFlow = true; },
       {},
       {"[comterm] RTS belongs to the hardware flow control (--hardflow)"}},
      {"d",
       [](TerminalSettings&, FakeComm& c) { c.Fail("GetCommModemStatus", 50); },
       {status},
       {"[comterm] no modem lines: System message 50"}},
      {"b",
       [](TerminalSettings&, FakeComm& c) { c.Fail("GetCommModemStatus", 50); },
       {status},
       {"[comterm] no modem lines: System message 50"}},
      {"B115200\r",
       none,
       {"SetCommState(port)"},
       {"[comterm] baud rate: 115200", "[comterm] baud=115200"}},
      {"B12\b9\r", none, {"SetCommState(port)"}, {"[comterm] baud rate: 19", "[comterm] baud=19"}},
      {"B1x\x1B", none, {}, {"[comterm] baud rate: 1", "[comterm] baud rate unchanged"}},
      {"B\r", none, {}, {"[comterm] baud rate:", "[comterm] baud rate unchanged"}},
      {"B99999999999\r",
       none,
       {},
       {"[comterm] baud rate: 9999999999", "[comterm] 9999999999 is not a baud rate"}},
      {"B50\r",
       [](TerminalSettings&, FakeComm& c) { c.RefuseBaudRate(50, 87); },
       {"SetCommState(port)", "SetCommState(port)"},
       {"[comterm] baud rate: 50",
        "[comterm] baud rate 50 refused: System message 87; still 19200"}},
      {"h", none, {}, {"[comterm] hex display on"}},
      {"t", none, {}, {"[comterm] timestamps on"}},
      {"e", none, {}, {"[comterm] local echo off"}},
  };
  // A fresh CaseSession per row keeps settings and fake state from carrying over. The empty wire
  // shows that no command sends bytes to the line.
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.keys);
    CaseSession test;
    c.setup(test.settings_, test.comm_);
    EXPECT_EQ(test.RunCommand(c.keys), c.calls);
    EXPECT_EQ(test.Answers(), c.answers) << test.Rows();
    EXPECT_EQ(test.comm_.Wire(), "");
  }
}

// Seven data bits, even parity, code 2 stop bits and soft flow move the state away from the
// defaults. A change the baud command made to any other field would then show in the byte
// comparison.
TEST_F(CommandKeyTest, ABaudChangeKeepsTheOtherSettingsAndARefusedRateTheOldOne) {
  settings_.DataBits = 7;
  settings_.ParityLetter = 'E';
  settings_.StopBitsCode = 2;
  settings_.SoftFlow = true;
  // The fake refuses rate 50 with error 87, which the second command uses.
  comm_.RefuseBaudRate(50, 87);
  // This snapshot is taken at 50 ms, after the open and before the first command at 100 ms.
  keys_.At(50, [this](TimedKeys&) { opened_ = comm_.DeviceDcb(); });
  CtrlTAt(100);
  for (const char c : std::string("B57600\r")) LetterAt(100, c);
  keys_.At(200, [this](TimedKeys&) { changed_ = comm_.DeviceDcb(); });
  CtrlTAt(300);
  for (const char c : std::string("B50\r")) LetterAt(300, c);
  EscapeAt(400);
  RunRelay();
  // The expected state is the opened one with only BaudRate changed. memcmp covers the whole Dcb,
  // and the refused 50 at 300 ms must leave the device at 57600.
  Dcb expected = opened_;
  expected.BaudRate = 57600;
  EXPECT_EQ(std::memcmp(&changed_, &expected, sizeof expected), 0);
  EXPECT_EQ(comm_.DeviceDcb().BaudRate, 57600u);
  EXPECT_EQ(std::memcmp(&comm_.DeviceDcb(), &expected, sizeof expected), 0);
}

TEST_F(CommandKeyTest, StatisticsCountBytesBothWaysAndTheTimeConnected) {
  // Three bytes arrive flagged with a framing error and a break, and one x is typed. The answer
  // therefore counts 3 received, 1 sent, framing 1 and break 1, and 65000 ms reads as 0:01:05.
  comm_.Arrive(0, "abc", kCeFrame | kCeBreak);
  LetterAt(10, 'x');
  CtrlTAt(65000);
  LetterAt(65000, 's');
  EscapeAt(65010);
  RunRelay();
  EXPECT_EQ(Answers(), std::vector<std::string>{
                           "[comterm] received 3 sent 1 bytes, connected 0:01:05, line errors: "
                           "framing 1 parity 0 overrun 0 overflow 0 break 1"});
}

// A arrives as text. After h, B is shown as #42. After e, the typed k goes to the line but is not
// shown. After the second h, C is text again. Row(0) is taken as it stands.
TEST_F(CommandKeyTest, TogglesChangeWhatFollows) {
  comm_.Arrive(0, "A");
  CtrlTAt(10);
  LetterAt(10, 'h');
  comm_.Arrive(20, "B");
  CtrlTAt(30);
  LetterAt(30, 'e');
  LetterAt(40, 'k');
  CtrlTAt(50);
  LetterAt(50, 'h');
  comm_.Arrive(60, "C");
  EscapeAt(100);
  RunRelay();
  EXPECT_EQ(comm_.Wire(), "k");
  EXPECT_EQ(Rows(), Row(0) +
                        "\nA\n[comterm] hex display on\n#42\n[comterm] local echo off\n"
                        "[comterm] hex display off\nC\n");
}

// --dtr and --rts hold from the open on, in the settings record too, and a reconnect
// starts from them again whatever the commands did.
TEST_F(CommandKeyTest, LineLevelsFromTheOpenOnAndAgainAfterAReconnect) {
  // DTR and RTS start low. The expected calls are 4 and 6 at the open, 5 for d, 4 and 6 again at
  // the reopen after the unplug, and 4 and 6 at the close.
  settings_.DtrOnOpen = false;
  settings_.RtsOnOpen = false;
  settings_.MyAvrMode = true;
  CtrlTAt(10);
  LetterAt(10, 'd');
  // The device goes away at 100 ms and comes back, which produces the reopen in the expected
  // calls.
  UnplugAt(100, 400);
  EscapeAt(1000);
  RunRelay();
  const std::vector<std::string> lines = comm_.CallsNamed("EscapeCommFunction");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "EscapeCommFunction(port,4)", "EscapeCommFunction(port,6)",    // open
                       "EscapeCommFunction(port,5)",                                  // d
                       "EscapeCommFunction(port,4)", "EscapeCommFunction(port,6)",    // reopen
                       "EscapeCommFunction(port,4)", "EscapeCommFunction(port,6)"}))  // close
      << Rows();
  // The DTR and RTS control fields of the final device state are both zero, so the low levels are
  // in the settings record too.
  EXPECT_EQ(comm_.DeviceDcb().Flags & (kDcbDtrControlMask | kDcbRtsControlMask), 0u);
  // Nothing was written before the lines were low.
  const std::vector<std::string> calls = comm_.CallsWithout({"Sleep", "QueryPerformanceCounter"});
  const auto first_write = std::find_if(
      calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("WriteFile"); });
  EXPECT_LT(std::find(calls.begin(), calls.end(), "EscapeCommFunction(port,6)"), first_write);
}

// c blanks the window, so abc is gone and de is the first text. w types an stty command for the
// window, 30 rows by 120 columns here, with a CR. Local echo shows it on the same row after de.
TEST_F(CommandKeyTest, ClearBlanksTheWindowAndWindowSizeIsTypedToTheLine) {
  comm_.Arrive(0, "abc");
  CtrlTAt(10);
  LetterAt(10, 'c');
  comm_.Arrive(20, "de");
  CtrlTAt(30);
  LetterAt(30, 'w');
  EscapeAt(40);
  RunRelay();
  EXPECT_EQ(comm_.Wire(), "stty rows 30 cols 120\r");
  EXPECT_EQ(Row(0), "destty rows 30 cols 120");
  EXPECT_EQ(Rows(), Row(0) + "\n");
}

// The first 12 bytes on the wire are skipped. After them come the typed a and the closing bytes,
// which are compared as raw bytes. q ends RunRelay without an Escape and leaves the device closed.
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

// The command key typed twice sends 0x14 to the line once, between a and b.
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

// Both z and the Up key give a not-a-command answer instead of reaching the line. Up has character
// 0, so its answer names code 0.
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

// ? writes one row per command and sends nothing to the line.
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

// The device is gone from 10 ms on. Ctrl+T then q still end RunRelay, and the screen keeps the
// disconnect notice.
TEST_F(CommandKeyTest, QuitWhileTheDeviceIsAwayEndsTheRun) {
  UnplugAt(10);
  CtrlTAt(500);
  LetterAt(510, 'q');
  RunRelay();
  EXPECT_NE(Rows().find("disconnected com=1"), std::string::npos);
}

// Every command of the table is an item of the manual page's COMMAND KEY section.
TEST(CommandKeyTable, TheManualPageDescribesEveryCommand) {
  std::ifstream file(COMTERM_MAN_PAGE);
  std::stringstream page;
  page << file.rdbuf();
  const std::string text = page.str();
  const std::size_t start = text.find(".SH COMMAND KEY");
  // The section runs from the ".SH COMMAND KEY" heading up to the next .SH line.
  const std::string section = text.substr(start, text.find(".SH", start + 1) - start);
  ASSERT_NE(start, std::string::npos);
  for (const SessionCommand& command : SessionCommandTable()) {
    const std::string letter(1, command.Letter);
    // A letter counts as described when it heads a .B item, begins a .BR item, or follows a "\",
    // \"" separator as the second name of an item.
    const bool found = section.find(".TP\n.B " + letter + "\n") != std::string::npos ||
                       section.find(".TP\n.BR " + letter + " ") != std::string::npos ||
                       section.find("\", \" " + letter + "\n") != std::string::npos;
    EXPECT_TRUE(found) << "no item for " << letter;
  }
}

// The second code of an extended key is never the stop key nor the command key: Alt+]
// gives 0 and 27, Alt+T 0 and 20; with a command key and without.
class ExtendedKeyTest : public RelayTest, public ::testing::WithParamInterface<std::uint8_t> {};

// Alt+] gives the pair 0, 27 and Alt+T gives 0, 20. Both bytes of each pair are sent even when 20
// is the command key, and then a follows, five bytes in all.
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

// The test runs once with no command key (0) and once with Ctrl+T (20).
INSTANTIATE_TEST_SUITE_P(CommandKeys, ExtendedKeyTest, ::testing::Values(0, 20));

// Piped input: every byte is sent, 0x1B and 0 included; only its end ends the session.
TEST_F(RelayTest, PipedBytesAreAllSentUntilTheEnd) {
  // The seven bytes are built with an explicit length so the NUL is kept; true marks them as piped
  // input.
  keys_.ScriptBytes(std::string("AB\x1B\0\x1B"
                                "CD",
                                7),
                    true);
  InitConsole(screen_, keys_);
  comm_.SetInputReadyAt(0);
  // No Escape is scheduled. The run ends at the end of the piped bytes, and the two 0x1B bytes in
  // the data do not end it.
  RunRelay();
  EXPECT_EQ(comm_.Wire(), std::string("AB\x1B\0\x1B"
                                      "CD",
                                      7));
}

}  // namespace
}  // namespace comterm::testing
