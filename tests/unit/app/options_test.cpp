/*
 * Drives ReadCommandLine through RecordingApplication, which keeps the validation message and the
 * usage, port-list and version requests instead of printing them. Parse sets the program
 * arguments, runs the parse, catches an Exception for a bad value, and folds both kinds of failure
 * into Outcome.error. It also checks that StopRequested is set exactly when help, the port list,
 * the version or a validation message came out. The tests compare those results and the settings
 * the parse left against tables of cases.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/argument_list.h"
#include "app/error_display.h"
#include "app/my_application.h"
#include "app/terminal_settings.h"
#include "fakes/fake_comm.h"
#include "runtime/exceptions.h"

namespace comterm {
namespace {

// Records what the frame would show instead of writing it to a console.
class RecordingApplication : public TMyApplication {
 public:
  using TMyApplication::TMyApplication;
  // Each override only records what it was given, so no screen is written and no fake console is
  // needed.
  void ShowError(const Exception& error) override { shown = error.Message(); }
  void PrintUsage() override { usage = true; }
  void PrintPorts() override { ports = true; }
  void PrintVersion() override { version = true; }
  std::string shown;
  bool usage = false;
  bool ports = false;
  bool version = false;
};

// Everything one parse produced. settings is the object the application writes into during the
// parse.
struct Outcome {
  TerminalSettings settings;  // as the command line left them
  bool relay = false;         // the relay would run
  std::string error;          // the validation message shown, or the exception raised
  bool usage = false;
  bool ports = false;  // the port list would be printed
  bool version = false;
};

class OptionsTest : public ::testing::Test {
 protected:
  // ProgramArguments is set before the application is built, and each call replaces the command
  // line the previous call left.
  Outcome Parse(std::vector<std::string> arguments) {
    ProgramArguments.ExecutablePath = "/usr/bin/comterm";
    ProgramArguments.Arguments = std::move(arguments);
    Outcome outcome;
    // The application writes straight into outcome.settings, so values applied before a failure
    // stay visible.
    RecordingApplication application(comm_, outcome.settings);
    try {
      outcome.relay = application.ReadCommandLine();
    } catch (const Exception& e) {
      outcome.error = e.Message();
    }
    // A validation fault and help stop the run themselves; a bad value leaves it to the frame.
    EXPECT_EQ(application.StopRequested, application.usage || application.ports ||
                                             application.version || !application.shown.empty());
    // A shown validation message replaces a caught one. A caught message is kept when nothing was
    // shown.
    if (!application.shown.empty()) outcome.error = application.shown;
    outcome.usage = application.usage;
    outcome.ports = application.ports;
    outcome.version = application.version;
    return outcome;
  }
  testing::FakeComm comm_;
};

TEST_F(OptionsTest, ValidationMessages) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Positions count arguments from 1. A short option without its argument is named by its letter,
  // a long one by its name. "-p -5" counts as a missing argument, and bundles fail on the first
  // letter that needs an argument ("-pb" on p, "-bp" on b). "-help" fails on e because h is
  // accepted first. Long names are not abbreviated, so "--h" and "--p=3" are invalid. Conversion
  // and value errors carry no position.
  const Case cases[] = {
      {{"-q"}, "Invalid option at position 1: \"q\""},
      {{"-p", "3", "-q"}, "Invalid option at position 3: \"q\""},
      {{"-p"}, "Option at position 1 needs an argument : p"},
      {{"-p", "-5"}, "Option at position 1 needs an argument : p"},
      {{"--port"}, "Option at position 1 needs an argument : port"},
      {{"-pb", "3"}, "Option at position 1 needs an argument : p"},
      {{"-bp", "3"}, "Option at position 1 needs an argument : b"},
      {{"-P"}, "Invalid option at position 1: \"P\""},
      {{"--Port=3"}, "Invalid option at position 1: \"Port\""},
      {{"-help"}, "Invalid option at position 1: \"e\""},
      {{"--help=1"}, "Option at position 1 does not allow an argument: help"},
      {{"--h"}, "Invalid option at position 1: \"h\""},
      {{"--p=3"}, "Invalid option at position 1: \"p\""},
      {{"-"}, "Invalid option at position 1: \"-\""},
      {{"--"}, "Invalid option at position 1: \"\""},
      {{"-h", "-q"}, "Invalid option at position 2: \"q\""},
      {{"-:"}, "Invalid option at position 1: \":\""},
      {{"-p:"}, "Option at position 1 needs an argument : p"},
      {{"--port="}, "\"\" is an invalid integer"},
      {{"-p", "abc"}, "\"abc\" is an invalid integer"},
      {{"-b", "96 00"}, "\"96 00\" is an invalid integer"},
      {{"--parity="}, "Option --parity needs a value: N, E, O, M or S"},
      {{"--device="}, "Option --device needs a device name"},
      {{"--no-reconnect=1"}, "Option at position 1 does not allow an argument: no-reconnect"},
      {{"--list=all"}, "Option at position 1 does not allow an argument: list"},
      {{"--list", "-q"}, "Invalid option at position 2: \"q\""},
      {{"--version=1"}, "Option at position 1 does not allow an argument: version"},
      {{"-V"}, "Invalid option at position 1: \"V\""},
      {{"--vt", "-x"}, "Options --hex and --vt exclude each other"},
  };
  // No case runs the relay or reports usage or version, even when a valid -h comes before the bad
  // option.
  for (const Case& c : cases) {
    const Outcome outcome = Parse(c.args);
    EXPECT_EQ(outcome.error, c.error) << ::testing::PrintToString(c.args);
    EXPECT_FALSE(outcome.relay) << ::testing::PrintToString(c.args);
    EXPECT_FALSE(outcome.usage) << ::testing::PrintToString(c.args);
    EXPECT_FALSE(outcome.version) << ::testing::PrintToString(c.args);
  }
}

TEST_F(OptionsTest, VersionStopsBeforeTheSettingsAndAfterHelp) {
  // --version stops before the bad -p value is converted, so PortNumber keeps its default and no
  // error is shown.
  const Outcome version = Parse({"-p", "abc", "--version"});
  EXPECT_TRUE(version.version);
  EXPECT_FALSE(version.relay);
  EXPECT_EQ(version.error, "");
  EXPECT_EQ(version.settings.PortNumber, TerminalSettings{}.PortNumber);

  // A later -h still takes over from --version.
  const Outcome both = Parse({"--version", "-h"});
  EXPECT_TRUE(both.usage);
  EXPECT_FALSE(both.version);
}

TEST_F(OptionsTest, HelpWinsOverOtherValidOptions) {
  // Help is reported with no error whatever valid options come before or after it.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"-p", "3", "-h"}, {"-h", "--hardflow"}}) {
    const Outcome outcome = Parse(args);
    EXPECT_TRUE(outcome.usage) << ::testing::PrintToString(args);
    EXPECT_FALSE(outcome.relay);
    EXPECT_EQ(outcome.error, "");
  }
}

TEST_F(OptionsTest, ListPrintsThePortsInsteadOfRelaying) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--list"}, {"-p", "3", "--list"}, {"--list", "--no-reconnect"}}) {
    const Outcome outcome = Parse(args);
    EXPECT_TRUE(outcome.ports) << ::testing::PrintToString(args);
    EXPECT_FALSE(outcome.relay);
    EXPECT_EQ(outcome.error, "");
  }
  // -h takes over from --list as well.
  const Outcome help = Parse({"--list", "-h"});
  EXPECT_TRUE(help.usage);
  EXPECT_FALSE(help.ports);
}

TEST_F(OptionsTest, SettingsFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    TerminalSettings expected;
  };
  // with builds a default TerminalSettings and applies one change, so each expected value states
  // only what differs from the defaults.
  auto with = [](auto change) {
    TerminalSettings s;
    change(s);
    return s;
  };
  // $10 reads as hexadecimal 16 and 010 as decimal 10. Among repeated -p or repeated --port the
  // last one wins, but mixed forms keep the -p value in either order. -mx and -xp 3 leave every
  // setting at its default, and stray words such as 5 and 7 are ignored. --parity=Even keeps E,
  // and -r o keeps the lowercase o.
  const Case cases[] = {
      {{}, TerminalSettings{}},
      {{"-p", "3"}, with([](auto& s) { s.PortNumber = 3; })},
      {{"--port=3"}, with([](auto& s) { s.PortNumber = 3; })},
      {{"--port=+3"}, with([](auto& s) { s.PortNumber = 3; })},
      {{"--port=$10"}, with([](auto& s) { s.PortNumber = 16; })},
      {{"-p", "010"}, with([](auto& s) { s.PortNumber = 10; })},
      {{"--port=-5"}, with([](auto& s) { s.PortNumber = -5; })},
      {{"-p", "3", "-p", "4"}, with([](auto& s) { s.PortNumber = 4; })},
      {{"--port=3", "--port=4"}, with([](auto& s) { s.PortNumber = 4; })},
      {{"-p", "3", "--port=4"}, with([](auto& s) { s.PortNumber = 3; })},
      {{"--port=4", "-p", "3"}, with([](auto& s) { s.PortNumber = 3; })},
      {{"-mx"}, TerminalSettings{}},
      {{"-xp", "3"}, TerminalSettings{}},
      {{"5", "-p", "2", "7"}, with([](auto& s) { s.PortNumber = 2; })},
      {{"--parity=Even"}, with([](auto& s) { s.ParityLetter = 'E'; })},
      {{"-r", "o"}, with([](auto& s) { s.ParityLetter = 'o'; })},
      {{"-b", "9600", "-d", "7", "-s", "2"}, with([](auto& s) {
         s.BaudRate = 9600;
         s.DataBits = 7;
         s.StopBitsCode = 2;
       })},
      {{"-f", "--hardflow", "-m", "-c", "-x"},
       with([](auto& s) { s.SoftFlow = s.HardFlow = s.MyAvrMode = s.StcMode = s.HexMode = true; })},
      {{"--softflow", "--myavr", "--stc", "--hex"},
       with([](auto& s) { s.SoftFlow = s.MyAvrMode = s.StcMode = s.HexMode = true; })},
      {{"--device=loop://", "-p", "4"}, with([](auto& s) {
         s.DeviceName = "loop://";
         s.PortNumber = 4;
       })},
      {{"--no-reconnect"}, with([](auto& s) { s.NoReconnect = true; })},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Parse(c.args);
    const std::string name = ::testing::PrintToString(c.args);
    // ASSERT stops at the first case that does not reach the relay and reports its error.
    ASSERT_TRUE(outcome.relay) << name << " " << outcome.error;
    EXPECT_EQ(outcome.settings.PortNumber, c.expected.PortNumber) << name;
    EXPECT_EQ(outcome.settings.BaudRate, c.expected.BaudRate) << name;
    EXPECT_EQ(outcome.settings.DataBits, c.expected.DataBits) << name;
    EXPECT_EQ(outcome.settings.ParityLetter, c.expected.ParityLetter) << name;
    EXPECT_EQ(outcome.settings.StopBitsCode, c.expected.StopBitsCode) << name;
    EXPECT_EQ(outcome.settings.SoftFlow, c.expected.SoftFlow) << name;
    EXPECT_EQ(outcome.settings.HardFlow, c.expected.HardFlow) << name;
    EXPECT_EQ(outcome.settings.MyAvrMode, c.expected.MyAvrMode) << name;
    EXPECT_EQ(outcome.settings.StcMode, c.expected.StcMode) << name;
    EXPECT_EQ(outcome.settings.HexMode, c.expected.HexMode) << name;
    EXPECT_EQ(outcome.settings.DeviceName, c.expected.DeviceName) << name;
    EXPECT_EQ(outcome.settings.NoReconnect, c.expected.NoReconnect) << name;
  }
}

TEST_F(OptionsTest, AFailedConversionKeepsTheValuesReadBeforeIt) {
  // -p 7 is applied before -b fast fails, and BaudRate keeps its default of 19200.
  const Outcome outcome = Parse({"-p", "7", "-b", "fast"});
  EXPECT_EQ(outcome.error, "\"fast\" is an invalid integer");
  EXPECT_EQ(outcome.settings.PortNumber, 7);
  EXPECT_EQ(outcome.settings.BaudRate, 19200);
}

TEST_F(OptionsTest, LineToolOptions) {
  // --timestamps alone means Time and =delta means Delta. Map names are separated by commas. 0 and
  // 10000 are the accepted delay limits.
  const Outcome bare = Parse({"--timestamps"});
  EXPECT_TRUE(bare.relay);
  EXPECT_EQ(bare.settings.Timestamps, TimestampFormat::Time);
  const Outcome delta = Parse({"--timestamps=delta", "--no-echo"});
  EXPECT_TRUE(delta.relay);
  EXPECT_EQ(delta.settings.Timestamps, TimestampFormat::Delta);
  EXPECT_TRUE(delta.settings.NoEcho);
  const TerminalSettings s =
      Parse({"--char-delay=20", "--line-delay=$10", "--imap=lfcrlf,igncr", "--omap=crlf"}).settings;
  EXPECT_EQ(s.CharDelay, 20);
  EXPECT_EQ(s.LineDelay, 16);
  EXPECT_TRUE(s.ReceiveMap.LfToCrLf && s.ReceiveMap.IgnoreCr);
  EXPECT_FALSE(s.ReceiveMap.CrToCrLf);
  EXPECT_TRUE(s.SendMap.CrToCrLf);
  const Outcome longest = Parse({"--char-delay=0", "--line-delay=10000"});
  EXPECT_TRUE(longest.relay);
  EXPECT_EQ(longest.settings.LineDelay, 10000);
}

TEST_F(OptionsTest, LineToolValuesRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Values outside the ranges and names outside the lists are refused with the value quoted. An
  // --omap list fails as a whole map, while a bad --imap name fails as a map name.
  const Case cases[] = {
      {{"--timestamps=weekly"}, "\"weekly\" is an invalid timestamp format"},
      {{"--timestamps="}, "\"\" is an invalid timestamp format"},
      {{"--char-delay=fast"}, "\"fast\" is an invalid integer"},
      {{"--char-delay=-1"}, "\"-1\" is an invalid delay (0 to 10000 ms)"},
      {{"--line-delay=10001"}, "\"10001\" is an invalid delay (0 to 10000 ms)"},
      {{"--imap=xyz"}, "\"xyz\" is an invalid map name"},
      {{"--omap=crlf,lf"}, "\"crlf,lf\" is an invalid map"},
      {{"--log="}, "Option --log needs a file name"},
      {{"--log"}, "Option at position 1 needs an argument : log"},
      {{"--no-echo=1"}, "Option at position 1 does not allow an argument: no-echo"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Parse(c.args);
    EXPECT_FALSE(outcome.relay) << c.args[0];
    EXPECT_EQ(outcome.error, c.error) << c.args[0];
  }
}

TEST_F(OptionsTest, TheLogIsOpenedOnlyWhenEveryOtherValueIsGood) {
  // The path includes the process id so it is unique to this run.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("comterm-options-log-" + std::to_string(::getpid())))
                               .string();
  // Removing the file first means an earlier run's file cannot make the existence check pass.
  std::filesystem::remove(path);
  // --imap=xyz fails after --log is read, and the file must still not exist, so the log is opened
  // only once every value has passed.
  EXPECT_FALSE(Parse({"--log=" + path, "--imap=xyz"}).relay);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Parse({"--log=/nonexistent/dir/log"}).error,
            "Cannot open log file \"/nonexistent/dir/log\": No such file or directory");
}

TEST_F(OptionsTest, CommandKeyAndLineOptions) {
  const TerminalSettings bare = Parse({}).settings;
  EXPECT_EQ(bare.CommandKey, 0);
  EXPECT_TRUE(bare.DtrOnOpen && bare.RtsOnOpen);
  EXPECT_EQ(bare.PulseMs, 100);
  const Outcome given = Parse({"--command-key=T", "--dtr=0", "--rts=1", "--pulse-ms=250"});
  EXPECT_TRUE(given.relay);
  // --command-key takes a letter's position in the alphabet, the code Ctrl plus that letter
  // produces: T gives 20 and a gives 1.
  EXPECT_EQ(given.settings.CommandKey, 20);
  EXPECT_FALSE(given.settings.DtrOnOpen);
  EXPECT_TRUE(given.settings.RtsOnOpen);
  EXPECT_EQ(given.settings.PulseMs, 250);
  EXPECT_EQ(Parse({"--command-key=a"}).settings.CommandKey, 1);
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Line levels accept only 0 or 1, and a pulse must be 1 to 10000 ms. --rts and --hardflow
  // conflict in either order.
  const Case cases[] = {
      {{"--command-key=1"}, "\"1\" is an invalid command key (a letter, a to z)"},
      {{"--command-key=tt"}, "\"tt\" is an invalid command key (a letter, a to z)"},
      {{"--dtr=2"}, "\"2\" is an invalid line level (0 or 1)"},
      {{"--rts=on"}, "\"on\" is an invalid line level (0 or 1)"},
      {{"--pulse-ms=0"}, "\"0\" is an invalid pulse length (1 to 10000 ms)"},
      {{"--rts=0", "--hardflow"}, "Option --rts cannot be used with --hardflow"},
      {{"--hardflow", "--rts=1"}, "Option --rts cannot be used with --hardflow"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Parse(c.args);
    EXPECT_FALSE(outcome.relay) << c.args[0];
    EXPECT_EQ(outcome.error, c.error) << c.args[0];
  }
}

}  // namespace
TEST_F(OptionsTest, SendAndProtocol) {
  const TerminalSettings bare = Parse({}).settings;
  EXPECT_TRUE(bare.SendFileName.empty());
  // The default protocol is ymodem. The send name keeps its space, and protocol names are matched
  // by case, so XMODEM is refused.
  EXPECT_EQ(bare.SendProtocol, TransferProtocol::kYmodem);
  const Outcome given = Parse({"--send=fw image.bin", "--protocol=xmodem-1k"});
  EXPECT_TRUE(given.relay);
  EXPECT_EQ(given.settings.SendFileName, "fw image.bin");
  EXPECT_EQ(given.settings.SendProtocol, TransferProtocol::kXmodem1k);
  EXPECT_EQ(Parse({"--protocol=xmodem"}).settings.SendProtocol, TransferProtocol::kXmodem);
  EXPECT_EQ(Parse({"--protocol=XMODEM"}).error,
            "\"XMODEM\" is an invalid protocol (xmodem, xmodem-1k, ymodem)");
  EXPECT_EQ(Parse({"--protocol=zmodem"}).error,
            "\"zmodem\" is an invalid protocol (xmodem, xmodem-1k, ymodem)");
  EXPECT_EQ(Parse({"--send="}).error, "Option --send needs a file name");
}

}  // namespace comterm
