/*
 * Checks the option table against the text and specifications built from it. UsageLines draws
 * PrintUsage onto a 100-column fake screen and returns every row above the cursor, trimmed. The
 * usage tests walk OptionTable in order, matching one line per row, with the help row skipped
 * because it forms the first line. The last test checks the short option string, the long option
 * names, and that exactly the setting rows carry an Apply function.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/argument_list.h"
#include "app/my_application.h"
#include "app/option_table.h"
#include "app/terminal_settings.h"
#include "console/console_init.h"
#include "fakes/fake_comm.h"
#include "fakes/fake_console_input.h"
#include "fakes/fake_console_output.h"

namespace comterm {
namespace {

// The screen is wider than the 80-character limit checked below, so an overlong usage line stays
// on one row and fails the check.
constexpr int kColumns = 100;

// The usage text as PrintUsage writes it, one string a line.
std::vector<std::string> UsageLines() {
  testing::FakeConsoleOutput screen({kColumns, 40}, {0, 0, kColumns - 1, 39});
  testing::FakeConsoleInput keys;
  InitConsole(screen, keys);
  // The path set here is the name the first usage line shows.
  ProgramArguments = {"/usr/bin/comterm", {}};
  testing::FakeComm comm;
  TerminalSettings settings;
  TMyApplication(comm, settings).PrintUsage();
  std::vector<std::string> lines;
  // The rows above the cursor's row are the lines PrintUsage wrote.
  for (int y = 0; y < screen.cursor().Y; ++y) {
    std::string row = screen.Row(y, 0, kColumns - 1);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    lines.push_back(row);
  }
  return lines;
}

// How a row's line of the usage text begins: " -p --port" or "    --device".
std::string UsageStart(const OptionRow& row) {
  // A row without a letter gets three spaces, so the double dash of every row is at index 4: " -p
  // --port" and "    --device".
  const std::string letter = row.Letter == '\0' ? "   " : std::string(" -") + row.Letter;
  return letter + " --" + std::string(row.Name);
}

TEST(OptionTable, TheUsageTextHasALineForEveryRowInTableOrder) {
  const std::vector<std::string> lines = UsageLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Usage: /usr/bin/comterm -h");
  std::size_t next = 1;
  for (const OptionRow& row : OptionTable()) {
    // The help row is the "Usage:" line already checked, so it takes no line of its own.
    if (row.Role == OptionRole::kHelp) continue;  // the first line
    ASSERT_LT(next, lines.size()) << row.Name;
    const std::string& line = lines[next++];
    EXPECT_EQ(line.substr(0, UsageStart(row).size()), UsageStart(row));
    // The description is the first non-blank after the space that follows the option name. It must
    // sit at index 19; for example, " -p --port" is 10 characters followed by 9 spaces.
    EXPECT_EQ(line.find_first_not_of(' ', line.find(' ', UsageStart(row).size())), 19u)
        << "the description of --" << row.Name << " starts at character 20";
    EXPECT_LE(line.size(), 80u) << line;
  }
  // After the loop every line has been matched to a row, so there are no extra lines.
  EXPECT_EQ(next, lines.size());
}

TEST(OptionTable, TheUsageLinesOfTheOriginalOptionsAreUnchanged) {
  const std::vector<std::string> expected = {
      " -p --port         1, 2, 3 etc.",
      " -b --baud         9600, 19200, etc.",
      " -d --data         8 or 7",
      " -r --parity       N, E, O",
      " -s --stop         0=one, 1=1.5, 2=two",
      " -f --softflow     softflow",
      " -h --hardflow     hardflow",
      " -m --myavr        switch to myAVR data mode",
      " -c --stc          switch to STC mode",
      " -x --hex          enable hex mode",
  };
  const std::vector<std::string> lines = UsageLines();
  ASSERT_GT(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 11), expected);
}

TEST(OptionTable, ValidationSpecificationsComeFromTheRows) {
  // h is help's and hardflow's: given once.
  EXPECT_EQ(ShortOptionSpec(), "hp:b:d:r:s:fmcx");
  const std::vector<std::string> names = LongOptionList();
  // There is one long name per row, with a colon where it takes an argument: row 1 is "port:" and
  // row 7 is "hardflow".
  ASSERT_EQ(names.size(), OptionTable().size());
  EXPECT_EQ(names[1], "port:");
  EXPECT_EQ(names[7], "hardflow");
  for (const OptionRow& row : OptionTable()) {
    // A row has an Apply function exactly when its role is kSetting.
    EXPECT_EQ(row.Role == OptionRole::kSetting, row.Apply != nullptr) << row.Name;
  }
}

}  // namespace
}  // namespace comterm
