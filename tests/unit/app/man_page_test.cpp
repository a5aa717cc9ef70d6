#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/option_table.h"

namespace comterm {
namespace {

std::string ManPage() {
  std::ifstream file(COMTERM_MAN_PAGE);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// An option name as roff writes it, every dash escaped: "no-echo" as "no\-echo".
std::string RoffName(const std::string& name) {
  std::string escaped;
  for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
  return escaped;
}

// The item headings of the page: the text after the font macro on each line after ".TP".
std::vector<std::string> ItemHeadings(const std::string& page) {
  std::vector<std::string> headings;
  std::istringstream lines(page);
  std::string line;
  bool item = false;
  while (std::getline(lines, line)) {
    if (item && line.find(' ') != std::string::npos)
      headings.push_back(line.substr(line.find(' ') + 1));
    item = line == ".TP";
  }
  return headings;
}

// True when a letter is the row's own: no row before it has the letter (h is help's).
bool OwnLetter(const OptionRow& row) {
  if (row.Letter == '\0') return false;
  for (const OptionRow& other : OptionTable()) {
    if (&other == &row) return true;
    if (other.Letter == row.Letter) return false;
  }
  return false;
}

TEST(ManPage, HasAnItemForEveryOptionOfTheTable) {
  const std::string page = ManPage();
  ASSERT_FALSE(page.empty()) << COMTERM_MAN_PAGE;
  const std::vector<std::string> headings = ItemHeadings(page);
  for (const OptionRow& row : OptionTable()) {
    const std::string names = (OwnLetter(row) ? std::string("\\-") + row.Letter + " \", \" " : "") +
                              "\\-\\-" + RoffName(std::string(row.Name));
    const bool found = std::any_of(headings.begin(), headings.end(), [&](const std::string& h) {
      return h.compare(0, names.size(), names) == 0 &&
             (h.size() == names.size() ||
              std::string("= \\").find(h[names.size()]) != std::string::npos);
    });
    EXPECT_TRUE(found) << "the manual page has no item " << names;
  }
}

TEST(ManPage, NamesTheProgramsVersion) {
  EXPECT_NE(ManPage().find("\"comterm " COMTERM_VERSION "\""), std::string::npos);
}

TEST(ManPage, FormatsWithoutWarnings) {
  const std::string command = "groff -man -ww -Tutf8 '" COMTERM_MAN_PAGE "' 2>&1 >/dev/null";
  std::FILE* groff = popen(command.c_str(), "r");
  ASSERT_NE(groff, nullptr);
  std::string warnings;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, groff)) warnings += buffer;
  EXPECT_EQ(pclose(groff), 0);
  EXPECT_EQ(warnings, "");
}

}  // namespace
}  // namespace comterm
