// The ways a desktop ends a program other than its close button: the display server going away
// at the end of a session, and the window destroyed from outside. The program ends with status
// 1 and says so in one line, never through a crash.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Harness.h"

extern char** environ;

namespace {

// The lines of a text, an unfinished last one counted.
int Lines(const std::string& text) {
  int lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || i + 1 == text.size()) ++lines;
  return lines;
}

// A display server of the test's own, on a display number nobody uses.
class TPrivateDisplay {
 public:
  TPrivateDisplay() {
    for (int n = 160; n < 200 && FName.empty(); ++n) {
      std::string number = std::to_string(n);
      if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0 ||
          access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0)
        continue;
      std::string name = ":" + number;
      const char* argv[] = {"Xvfb",        name.c_str(), "-screen", "0",
                            "1024x768x24", "-nolisten",  "tcp",     nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      bool started =
          posix_spawnp(&FPid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
      posix_spawn_file_actions_destroy(&actions);
      if (!started) return;
      // Ready once a client can connect; a server that lost the race for the number ends.
      bool ready = WaitFor([&] {
        if (Display* d = XOpenDisplay(name.c_str())) {
          XCloseDisplay(d);
          return true;
        }
        return waitpid(FPid, nullptr, WNOHANG) == FPid;
      });
      if (ready && kill(FPid, 0) == 0)
        FName = name;
      else
        Stop();
    }
  }
  ~TPrivateDisplay() { Stop(); }

  // ":N", or "" when no server started.
  const std::string& Name() const { return FName; }

  // Ends the server, as the end of a session does.
  void Stop() {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

 private:
  pid_t FPid = -1;
  std::string FName;
};

TEST(End, WhenTheDisplayServerGoesAwayTheProgramEndsWithStatus1AndOneLine) {
  TPrivateDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "no display server of the test's own";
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
