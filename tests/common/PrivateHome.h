#pragma once

// A home of a test process's own: a private folder holding XDG_RUNTIME_DIR (mode 0700), HOME
// and the XDG settings, cache and data folders, set in the environment for the process and what
// it starts. No Wayland display and no session or accessibility bus are inherited: the session
// bus address names a socket that does not exist, so nothing falls back to a bus (or an X
// property) of the user's desktop. Settings the user keeps (~/.config/foto) are never read, and
// a second copy of the suite never meets this one. The folder goes away with the object.

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

class TPrivateHome {
 public:
  TPrivateHome() {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/foto-home-XXXXXX";
    if (!mkdtemp(pattern)) {
      FProblem = "mkdtemp failed";
      return;
    }
    FFolder = pattern;
    const fs::path folder = FFolder, runtime = folder / "runtime", home = folder / "home";
    bool made = true;
    for (const fs::path& f : {runtime, home / ".config", home / ".cache", home / ".local/share"}) {
      std::error_code error;
      made = fs::create_directories(f, error) && made;
    }
    if (!made || chmod(runtime.c_str(), 0700) != 0) {
      FProblem = "cannot make the folders of a home in " + FFolder;
      return;
    }
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(), 1);
    for (const char* name :
         {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM",
          "QT_SCALE_FACTOR", "XAUTHORITY", "SESSION_MANAGER", "XDG_SESSION_TYPE",
          "XDG_CURRENT_DESKTOP", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
      unsetenv(name);
    FReady = true;
  }
  ~TPrivateHome() {
    std::error_code ignored;
    if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ignored);
  }
  TPrivateHome(const TPrivateHome&) = delete;
  TPrivateHome& operator=(const TPrivateHome&) = delete;

  bool Ready() const { return FReady; }
  const std::string& Problem() const { return FProblem; }
  // Ready(); when not, says why on the standard error, for the test program Who.
  bool ReadyFor(const char* Who) const {
    if (!FReady) std::fprintf(stderr, "%s: no home of their own: %s\n", Who, FProblem.c_str());
    return FReady;
  }
  const std::string& Folder() const { return FFolder; }

 private:
  std::string FFolder;
  bool FReady = false;
  std::string FProblem;
};
