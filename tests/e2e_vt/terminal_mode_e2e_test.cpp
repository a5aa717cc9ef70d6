// Terminal mode end to end: real programs on the far end of the line drawn through
// `comterm --vt` exactly as a reference terminal draws their bytes, a hostile stream kept
// off the console, and the console reset on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "terminal_mode_rig.h"

namespace comterm::testing {
namespace {

using std::chrono::milliseconds;

// A directory with a few files for ls and vi, removed after the test.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char name[] = "/tmp/comterm-vt-XXXXXX";
    path_ = mkdtemp(name);
    std::ofstream(path_ + "/notes.txt") << "first line\nsecond line\nthird line\n";
    std::ofstream(path_ + "/run.sh") << "#!/bin/sh\n";
    std::system(("chmod +x " + path_ + "/run.sh && mkdir " + path_ + "/logs").c_str());
  }
  ~ScratchDirectory() { std::system(("rm -rf " + path_).c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Moves bytes until all is quiet, then the console must show what the reference shows.
void ExpectSameScreen(TerminalModeRig& rig, const std::string& step) {
  rig.Settle();
  EXPECT_EQ(Differences(rig.reference(), rig.console()), "")
      << step << "\nreference:\n"
      << rig.reference().Text() << "console:\n"
      << rig.console().Text();
}

TEST(TerminalModeEndToEnd, BashLsAndViLookAsOnAVtTerminal) {
  ScratchDirectory directory;
  TerminalModeRig rig({"--vt"});
  rig.StartProgram(
      "PS1='\\[\\e[1;32m\\]root@board\\[\\e[0m\\]:\\w\\$ ' exec bash --norc --noprofile -i",
      directory.path());
  ASSERT_TRUE(rig.WaitForScreen("root@board")) << rig.console().Text();
  ExpectSameScreen(rig, "the coloured prompt");
  rig.Type("ls --color=always -F\r");
  ASSERT_TRUE(rig.WaitForScreen("notes.txt")) << rig.console().Text();
  ExpectSameScreen(rig, "ls");
  rig.Type("vi notes.txt\r");
  ASSERT_TRUE(rig.WaitForScreen("second line")) << rig.console().Text();
  ExpectSameScreen(rig, "vi opened");
  rig.Type("jwx");
  ExpectSameScreen(rig, "moved and deleted a character");
  rig.Type("Gonew last line\x1b");
  ExpectSameScreen(rig, "opened a line");
  rig.Type(":wq\r");
  ASSERT_TRUE(rig.WaitForScreen("written")) << rig.console().Text();
  ExpectSameScreen(rig, "vi left");
  std::ifstream edited(directory.path() + "/notes.txt");
  const std::string text((std::istreambuf_iterator<char>(edited)),
                         std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "first line\nsecond ine\nthird line\nnew last line\n");
}

// Nothing of a hostile stream reaches the console; the text after each piece shows.
TEST(TerminalModeEndToEnd, HostileStreamNeverReachesTheConsole) {
  TerminalModeRig rig({"--vt"});
  const std::string pieces[] = {
      "\x1b]52;c;aGVsbG8=\x07",    // clipboard write
      "\x1b]0;owned title\x1b\\",  // window title
      "\x1b[21t",                  // title report: would type into the shell
      "\x1b]8;;http://evil.example/\x1b\\link\x1b]8;;\x1b\\",  // hyperlink
      "\x1bP$q\"p\x1b\\",                                      // DCS request
      "\x1b_application\x1b\\",                                // APC
      "\x1b[3J",                                               // erase the scrollback
      "\x1b[?1000h\x1b[?1006h\x1b[?1004h",                     // mouse and focus reports
      "\x1b]2;half\x18",                                       // CAN in the middle of a sequence
      "\x1b]0;" + std::string(64 * 1024, 'X') + "\x07",        // 64 KiB OSC ended by BEL
  };
  std::string stream;
  for (const std::string& piece : pieces) stream += piece + "safe ";
  rig.SendFromDeviceOnly(stream +
                         "\x1b"
                         "c"
                         "after reset\r\n");
  ASSERT_TRUE(rig.WaitForScreen("after reset")) << rig.console().Text();
  rig.Settle();
  const std::string shown = rig.ConsoleOutputSinceDevice();
  for (const char* forbidden : {"\x1b]", "\x1bP", "\x1b_", "[21t", "[3J", "?1000", "?1006", "?1004",
                                "\x18", "XXXX", "owned", "evil",
                                "\x1b"
                                "c",
                                "\x1b\\"}) {
    EXPECT_EQ(shown.find(forbidden), std::string::npos)
        << "found " << ::testing::PrintToString(std::string(forbidden));
  }
  // The safe reset cleared the screen: only what came after it is there.
  EXPECT_EQ(rig.console().Row(0), "after reset") << rig.console().Text();
  EXPECT_EQ(rig.device_received(), "") << "nothing was answered to the line";
  // Before the reset, every piece was followed by its text.
  rig.SendFromDeviceOnly(stream);
  rig.Settle();
  std::string flat;
  for (int y = 0; y < TerminalModeRig::kRows; ++y) flat += rig.console().Row(y);
  EXPECT_NE(flat.find("safe safe safe linksafe safe safe safe safe safe safe"), std::string::npos)
      << rig.console().Text();
}

// What the line set up: the alternate screen, a hidden cursor, a scroll region, a colour
// and cursor-key mode.
const std::string kLineSetsUp = "\x1b[?1049h\x1b[?25l\x1b[2;20r\x1b[31m\x1b[?1hred text";

// The console output after the line's last byte holds every reset, the alternate screen
// left last.
void ExpectResetsAfterTheLine(const TerminalModeRig& rig) {
  const std::string shown = rig.ConsoleOutputSinceDevice();
  const std::size_t last = shown.rfind("red text");
  ASSERT_NE(last, std::string::npos);
  const std::string after = shown.substr(last);
  for (const char* reset : {"\x1b[r", "\x1b[0m", "\x1b[?1l", "\x1b[?25h", "\x1b[?1049l"}) {
    EXPECT_NE(after.find(reset), std::string::npos)
        << ::testing::PrintToString(std::string(reset)) << " missing in "
        << ::testing::PrintToString(after);
  }
  EXPECT_GT(after.find("\x1b[?1049l"), after.find("\x1b[?25h"));
}

TEST(TerminalModeEndToEnd, ResetsAfterTheCommandKeyAndQ) {
  TerminalModeRig rig({"--vt"});
  rig.SendFromDevice(kLineSetsUp);
  ASSERT_TRUE(rig.WaitForScreen("red text"));
  rig.Type("\x1b\x14\x14\x14q");
  const int status = rig.WaitForExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(rig.device_received(), "\x1b\x14") << "Escape is a key, Ctrl+T twice sends it once";
  ExpectResetsAfterTheLine(rig);
}

TEST(TerminalModeEndToEnd, ResetsAfterSigterm) {
  TerminalModeRig rig({"--vt"});
  rig.SendFromDevice(kLineSetsUp);
  ASSERT_TRUE(rig.WaitForScreen("red text"));
  rig.Signal(SIGTERM);
  const int status = rig.WaitForExit();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  ExpectResetsAfterTheLine(rig);
}

TEST(TerminalModeEndToEnd, ResetsAfterTheDeviceIsLost) {
  TerminalModeRig rig({"--vt", "--no-reconnect"});
  rig.SendFromDevice(kLineSetsUp);
  ASSERT_TRUE(rig.WaitForScreen("red text"));
  rig.LoseDevice();
  const int status = rig.WaitForExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  ExpectResetsAfterTheLine(rig);
}

TEST(TerminalModeEndToEnd, TopAndLessLookAsOnAVtTerminal) {
  ScratchDirectory directory;
  TerminalModeRig rig({"--vt"});
  rig.StartProgram("PS1='$ ' exec bash --norc --noprofile -i", directory.path());
  ASSERT_TRUE(rig.WaitForScreen("$"));
  // A long delay: the screens are compared between two refreshes.
  rig.Type("top -d 30\r");
  ASSERT_TRUE(rig.WaitForScreen("PID")) << rig.console().Text();
  ExpectSameScreen(rig, "top");
  rig.Type("q");
  rig.Type("seq 1 400 | less\r");
  ASSERT_TRUE(rig.WaitForScreen("23")) << rig.console().Text();
  ExpectSameScreen(rig, "less opened");
  rig.Type(" ");
  ExpectSameScreen(rig, "less paged");
  rig.Type("/377\r");
  ASSERT_TRUE(rig.WaitForScreen("377")) << rig.console().Text();
  ExpectSameScreen(rig, "less searched");
  rig.Type("q");
  ExpectSameScreen(rig, "less left");
}

}  // namespace
}  // namespace comterm::testing
