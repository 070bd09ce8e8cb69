// The ways a desktop ends a program other than its close button: the display server going away
// at the end of a session, and the window destroyed from outside. The program ends with status
// 1 and says so in one line, never through a crash.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Harness.h"
#include "Session.h"

namespace {

// The lines of a text, an unfinished last one counted.
int Lines(const std::string& text) {
  int lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || i + 1 == text.size()) ++lines;
  return lines;
}

TEST(End, WhenTheDisplayServerGoesAwayTheProgramEndsWithStatus1AndOneLine) {
  // A second server, beside the one the other tests use, to be ended under the program.
  TXvfb display("1024x768x24");
  ASSERT_FALSE(display.Name().empty()) << display.Problem();
  std::string ownDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  setenv("DISPLAY", display.Name().c_str(), 1);
  TProgramRun run(std::nullopt, BuiltProgram(), true);
  setenv("DISPLAY", ownDisplay.c_str(), 1);
  ASSERT_EQ(RunCommand({"env", "DISPLAY=" + display.Name(), "timeout", "20", "xdotool", "search",
                        "--sync", "--onlyvisible", "--name", "Form1"}),
            0)
      << "the window did not appear";
  display.Stop();
  auto status = run.WaitForExit(std::chrono::seconds(10));
  ASSERT_TRUE(status) << "the program went on without its display";
  EXPECT_EQ(*status, 1) << "ended by a signal, or with another status: " << run.ErrorText();
  std::string errors = run.ErrorText();
  EXPECT_EQ(Lines(errors), 1) << errors;
  EXPECT_NE(errors.find("display"), std::string::npos) << errors;
}

TEST(End, WhenTheWindowIsDestroyedFromOutsideTheProgramEnds) {
  TProgramRun run(std::nullopt, BuiltProgram(), true);
  ASSERT_TRUE(run.WaitForWindow());
  ASSERT_EQ(RunCommand({"xdotool", "windowclose", std::to_string(run.Handle())}), 0);
  auto status = run.WaitForExit(std::chrono::seconds(10));
  ASSERT_TRUE(status) << "the program runs on without its window";
  EXPECT_EQ(*status, 1);
  std::string errors = run.ErrorText();
  EXPECT_EQ(Lines(errors), 1) << errors;
  EXPECT_NE(errors.find("window"), std::string::npos) << errors;
}

}  // namespace
