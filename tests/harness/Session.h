#pragma once

// A desktop session of a test process's own: an X server that no other program uses, and a
// runtime folder, home and settings of its own, so that a window test never meets the user's
// desktop, nor a second copy of the suite running beside it.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "PrivateHome.h"

// An X server of the caller's own (Xvfb). The server picks a display number that no other
// server holds and says which (-displayfd), so that servers started at the same moment never
// race for a number.
class TXvfb {
 public:
  // `screen`: the size and depth of screen 0 ("1280x1024x24"); `log`: a file that takes the
  // server's messages (none: they are dropped).
  explicit TXvfb(const std::string& screen = "1280x1024x24", const std::string& log = "",
                 std::chrono::milliseconds limit = std::chrono::seconds(30));
  ~TXvfb();
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;

  // ":N" once the server accepts clients, or "" when it did not start (Problem says why).
  const std::string& Name() const { return FName; }
  const std::string& Problem() const { return FProblem; }
  pid_t Pid() const { return FPid; }
  // Ends the server and collects it, as the end of a desktop session does.
  void Stop();

 private:
  pid_t FPid = -1;
  std::string FName;
  std::string FProblem;
};

// The environment of one window test process: a home of its own (TPrivateHome) and a display of
// its own in DISPLAY. Everything goes away with the object.
class TTestSession {
 public:
  TTestSession();
  ~TTestSession();
  TTestSession(const TTestSession&) = delete;
  TTestSession& operator=(const TTestSession&) = delete;

  // True once the home and the display are there; else Problem says what failed.
  bool Ready() const { return FReady; }
  const std::string& Problem() const { return FProblem; }

 private:
  TPrivateHome FHome;
  std::unique_ptr<TXvfb> FDisplay;
  bool FReady = false;
  std::string FProblem;
};
