/*
 * Exercises the application frame against a fake screen and fake keys. The tests cover how
 * ShowError lays out an exception, how Run repeats steps after an error unless StopOnError is set,
 * how an OnError handler takes the place of the shown line, how Argument indexes the program
 * arguments, and what ReportUnhandledException writes to standard output. Every FrameTest binds an
 * 80 by 25 fake screen and the fake keys through InitConsole before any application exists, and
 * reads results back as rows with trailing blanks removed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/argument_list.h"
#include "app/custom_application.h"
#include "app/error_display.h"
#include "app/unhandled_report.h"
#include "console/console_init.h"
#include "fakes/fake_console_input.h"
#include "fakes/fake_console_output.h"

namespace comterm {
namespace {

using testing::FakeConsoleOutput;

// Width of the fake screen; Row reads columns 0 to kColumns - 1 of a row.
constexpr int kColumns = 80;

// A frame whose work is a script of steps.
class ScriptedApplication : public TCustomApplication {
 public:
  // Run keeps calling RunStep. Step 1 raises a comterm Exception, step 2 raises a standard
  // exception that is not an Exception, and step 3 asks to stop. A frame that carries on after
  // each error therefore ends with steps at 3.
  void RunStep() override {
    ++steps;
    if (steps == 1) throw Exception("first step failed");
    if (steps == 2) throw std::runtime_error("not one of ours");
    RequestStop();
  }
  int steps = 0;
};

class FrameTest : public ::testing::Test {
 protected:
  // The window rectangle covers the whole 80 by 25 buffer. InitConsole runs here so the console is
  // bound before any test body creates its application.
  FrameTest() : screen_({kColumns, 25}, {0, 0, kColumns - 1, 24}) { InitConsole(screen_, keys_); }
  // Trailing blanks are removed, so a row nothing was written to compares equal to an empty
  // string.
  std::string Row(int y) {
    std::string row = screen_.Row(y, 0, kColumns - 1);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
  }
  FakeConsoleOutput screen_;
  testing::FakeConsoleInput keys_;
};

TEST_F(FrameTest, ShowErrorWithNothingBeingHandledWritesEightZeros) {
  TCustomApplication application;
  application.ShowError(Exception("Invalid option at position 1: \"q\""));
  // With no exception being handled, the address is eight zero digits. The colon shows that a
  // message line follows.
  EXPECT_EQ(Row(0), "exception at 00000000:");
  // The line feed in the text moves down and keeps the column.
  EXPECT_EQ(Row(1), std::string(22, ' ') + "Invalid option at position 1: \"q\".");
  // After the message the cursor is at the start of the next row.
  EXPECT_EQ(screen_.cursor().Y, 2);
  EXPECT_EQ(screen_.cursor().X, 0);
  EXPECT_TRUE(application.ErrorShown);
}

TEST_F(FrameTest, WithoutStopOnErrorTheFrameRunsAgainAfterEachError) {
  ScriptedApplication application;
  application.Run();
  EXPECT_EQ(application.steps, 3);
  // A raised exception shows its raise address; an object of another class only the
  // address line.
  EXPECT_EQ(Row(0).substr(0, 13), "exception at ");
  // A thrown Exception carries a real raise address, so the first row must differ from the
  // all-zero form.
  EXPECT_NE(Row(0), "exception at 00000000:");
  EXPECT_EQ(Row(1), std::string(22, ' ') + "first step failed.");
  // The runtime_error from step 2 gets only an address line, ended by a full stop instead of a
  // colon.
  EXPECT_EQ(Row(2), "exception at 00000000.");
}

TEST_F(FrameTest, StopOnErrorEndsTheRunAndOnErrorReplacesTheLine) {
  ScriptedApplication application;
  application.StopOnError = true;
  std::string seen;
  // The handler receives the frame itself and the error. The empty first row and ErrorShown false
  // show that nothing else is displayed.
  application.OnError = [&](TCustomApplication& sender, Exception& error) {
    EXPECT_EQ(&sender, &application);
    seen = error.Message();
  };
  application.Run();
  // StopOnError ends Run after the first failing step, so steps 2 and 3 never run.
  EXPECT_EQ(application.steps, 1);
  EXPECT_EQ(seen, "first step failed");
  EXPECT_EQ(Row(0), "");
  EXPECT_FALSE(application.ErrorShown);
}

TEST_F(FrameTest, ArgumentsOutsideTheListAreEmpty) {
  // ArgumentCount counts only the entries after the executable path. Argument(0) is the path, and
  // 1 to ArgumentCount index the list, so Argument(2) is "3".
  ProgramArguments = {"/opt/comterm", {"-p", "3"}};
  TCustomApplication application;
  EXPECT_EQ(application.ArgumentCount(), 2);
  EXPECT_EQ(application.Argument(0), "/opt/comterm");
  EXPECT_EQ(application.Argument(2), "3");
  // Indexes past the end or below zero give an empty string.
  EXPECT_EQ(application.Argument(3), "");
  EXPECT_EQ(application.Argument(-1), "");
}

TEST(UnhandledReport, NamesTheAddressTheClassAndTheMessage) {
  ::testing::internal::CaptureStdout();
  try {
    throw EConvertError("\"x\" is an invalid integer");
  } catch (...) {
    ReportUnhandledException(std::current_exception());
  }
  const std::string report = ::testing::internal::GetCapturedStdout();
  const std::string first = "An unhandled exception occurred at $";
  // The report is the fixed prefix, eight hex digits of address, " :" and CRLF, then the class
  // name, " : ", the message and CRLF, and finally a blank line.
  ASSERT_GT(report.size(), first.size() + 10);
  EXPECT_EQ(report.substr(0, first.size()), first);
  // The first character after the prefix that is not an uppercase hex digit must sit exactly eight
  // places on, so the address is exactly eight digits.
  EXPECT_EQ(report.find_first_not_of("0123456789ABCDEF", first.size()), first.size() + 8);
  // The length 47 is the expected text: 4 for " :\r\n", 16 for "EConvertError : ", 25 for the
  // message and 2 for the closing CRLF.
  EXPECT_EQ(report.substr(first.size() + 8, 47),
            " :\r\nEConvertError : \"x\" is an invalid integer\r\n");
  // The report ends with two CRLF pairs, which is an empty line after the message.
  EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
}

}  // namespace
}  // namespace comterm
