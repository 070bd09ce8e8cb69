// Which kind of client the program makes of itself in a Wayland session: a Wayland client of
// the compositor the environment names, whether by a socket name in the runtime folder or by a
// full path; an X client when the user asks for X (QT_QPA_PLATFORM=xcb), though the compositor
// answers.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "Harness.h"
#include "Weston.h"

namespace {

// A folder of the test's own that goes away with this object.
class TFolder {
 public:
  TFolder() {
    char folder[] = "/tmp/foto-runtime-XXXXXX";
    if (mkdtemp(folder)) FPath = folder;
  }
  ~TFolder() {
    if (!FPath.empty()) std::system(("rm -rf '" + FPath + "'").c_str());
  }
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// Asked for X in a session whose compositor answers, the program is an X client of the display
// named by DISPLAY: its window is one of that display's, with the program's process id.
TEST(WaylandChoice, QtQpaPlatformXcbInAWaylandSessionMakesAnXClient) {
  TestDisplay();
  TWeston weston("desktop-shell.so");
  ASSERT_TRUE(weston.Ready()) << weston.Problem();
  std::unique_ptr<TProgramRun> run;
  {
    TEnvironment environment;
    environment.Set("XDG_RUNTIME_DIR", weston.Folder());
    environment.Set("WAYLAND_DISPLAY", weston.Socket());
    environment.Set("QT_QPA_PLATFORM", std::string("xcb"));
    environment.Set("XDG_SESSION_TYPE", std::string("wayland"));
    run = std::make_unique<TProgramRun>(Ini({}), BuiltProgram(), true);
  }
  EXPECT_TRUE(run->WaitForWindow()) << "no window of the program on the X display "
                                    << std::getenv("DISPLAY") << ": " << run->ErrorText();
}

// WAYLAND_DISPLAY given as the full path of the compositor's socket, elsewhere than the runtime
// folder (or with none): the program is a native client of that compositor, its window on the
// compositor's output and none of its own on the X display, even where one is named.
TEST(WaylandChoice, AWaylandDisplayGivenAsAFullPathIsReached) {
  TestDisplay();
  Logo();
  TWeston weston("desktop-shell.so");
  ASSERT_TRUE(weston.Ready()) << weston.Problem();
  const std::string socket = weston.Folder() + "/" + weston.Socket();
  const struct {
    const char* Name;
    bool Display;        // DISPLAY names the test's X display
    bool RuntimeFolder;  // XDG_RUNTIME_DIR names a folder of its own, without the socket
  } cases[] = {{"without X", false, true},
               {"beside X", true, true},
               {"without a runtime folder", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFolder runtime;
    ASSERT_FALSE(runtime.Path().empty());
    std::unique_ptr<TProgramRun> run;
    {
      TEnvironment environment;
      environment.Set("WAYLAND_DISPLAY", socket);
      environment.Set("XDG_RUNTIME_DIR",
                      c.RuntimeFolder ? std::optional<std::string>(runtime.Path()) : std::nullopt);
      if (!c.Display) environment.Set("DISPLAY", std::nullopt);
      environment.Set("QT_QPA_PLATFORM", std::nullopt);
      environment.Set("XDG_SESSION_TYPE", std::string("wayland"));
      environment.Set("XDG_CURRENT_DESKTOP", std::nullopt);
      environment.Set("XDG_SESSION_DESKTOP", std::nullopt);
      run = std::make_unique<TProgramRun>(Ini({}), BuiltProgram(), true);
    }
    EXPECT_TRUE(WaitFor(LogoShows)) << "the window does not show: " << run->ErrorText();
    EXPECT_EQ(MappedWindowOf(run->Pid()), 0u) << "the program made an X window";
    run.reset();
    // The next case starts on an output without this window.
    ASSERT_TRUE(WaitFor([] { return !LogoShows(); }));
  }
}

}  // namespace
